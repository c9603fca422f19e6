// The patch of a build type 3 applied under wine: by the installer engine to release 1's
// database, and with msiexec to an installed release 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "demo_releases.h"
#include "msidbwrap/msi_reader.h"
#include "patchwiz/image_fixture.h"
#include "wine_support.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using msidbwrap::testing::Query;
using msidbwrap::testing::TextRow;
using ziv::ChildResult;
using testing::DemoReleases;
using testing::RunProgram;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[maybe_unused]] std::vector<TextRow> Sorted(std::vector<TextRow> rows, std::initializer_list<std::size_t> dropColumns = {}) {
  for (TextRow& row : rows) {
    std::vector<std::size_t> drop(dropColumns);
    std::sort(drop.rbegin(), drop.rend());
    for (std::size_t c : drop) row.erase(row.begin() + static_cast<long>(c));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

class PatchInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ziv::testing::WineAvailable()) GTEST_SKIP() << "wine is not installed";
    if (!ziv::testing::KitBuilt()) GTEST_SKIP() << "the kit is not built";
    ASSERT_TRUE(d_.BuildReleaseOne()) << d_.buildLog;
    const ChildResult build = d_.BuildPatch("Release/Uncompressed/demo.exe");
    ASSERT_EQ(build.exitCode, 0) << build.output << build.errors;
    ASSERT_EQ(RunProgram({"7zz", "x", "-o" + unpacked_, d_.v2 + "Patch/demo.exe"}).exitCode, 0);
  }

  // What the setup gives msiexec: "TRUE" for every line's condition property, a folder for
  // every placeholder folder property.
  std::string SetupProperties() const {
    std::string properties;
    const std::regex condition(R"((\w+) = "TRUE")");
    for (const TextRow& row : Query(database_, "SELECT `Condition` FROM `Component`")) {
      std::smatch match;
      if (std::regex_search(row[0], match, condition) && properties.find(match[1].str() + "=") == std::string::npos) {
        properties += " " + match[1].str() + "=TRUE";
      }
    }
    for (const TextRow& row : Query(database_, "SELECT `Property`, `Value` FROM `Property`")) {
      if (row[1].size() > 1 && row[1].front() == '$' && row[1].back() == '$') {
        properties += " '" + row[0] + "=C:\\demoapp'";
      }
    }
    return properties;
  }

  DemoReleases d_;
  std::string unpacked_ = d_.root / "unpacked/";
  std::string database_ = d_.v1 + "Release/Uncompressed/data/demo.msi";
};

TEST_F(PatchInstall, TheTransformsGiveReleaseTwosRowsPlusThePatchsOwn) {
#ifndef ZIV_APPLY_TRANSFORM_TOOL
  GTEST_SKIP() << "built without the transform tool";
#else
  // Release 2 as a plain build, for its database.
  const ChildResult plain = DemoReleases::Build(d_.v2, "0");
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  const std::string upgraded = d_.v2 + "Release/Uncompressed/data/demo.msi";
  const std::string patch = unpacked_ + "demo.msp";
  patchwiz::testing::ExtractStorage(patch, "TARGET1ToUPGRADE", d_.root / "t1.mst");
  patchwiz::testing::ExtractStorage(patch, "#TARGET1ToUPGRADE", d_.root / "t2.mst");
  const std::string once = patchwiz::testing::ApplyTransform(database_, d_.root / "t1.mst", d_.root / "once.msi");
  const std::string twice = patchwiz::testing::ApplyTransform(once, d_.root / "t2.mst", d_.root / "twice.msi");

  for (const char* table : {"Component", "FeatureComponents", "Directory"}) {
    const std::string sql = std::string("SELECT * FROM `") + table + "`";
    EXPECT_EQ(Sorted(Query(twice, sql)), Sorted(Query(upgraded, sql))) << table;
  }
  // Files apart from the patch's sequences and attributes; the changed and added files
  // come after release 1's last sequence.
  EXPECT_EQ(Sorted(Query(twice, "SELECT * FROM `File`"), {6, 7}), Sorted(Query(upgraded, "SELECT * FROM `File`"), {6, 7}));
  for (const TextRow& row : Query(twice, "SELECT `File`, `Sequence` FROM `File`")) {
    const bool patched = row[0] == "f_readme.txt" || row[0] == "f_settings.ini" || row[0] == "f_added.txt";
    EXPECT_EQ(std::stoi(row[1]) > 6, patched) << row[0] << " " << row[1];
  }
  const auto media = Query(twice, "SELECT `DiskId`, `LastSequence`, `Cabinet` FROM `Media` ORDER BY `DiskId`");
  const auto releaseTwoMedia = Query(upgraded, "SELECT `DiskId`, `LastSequence`, `Cabinet` FROM `Media`");
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media[0], releaseTwoMedia.at(0));
  EXPECT_EQ(media[1][1], "9");
  EXPECT_EQ(media[1][2].rfind("#PCW_CAB_", 0), 0u);
  EXPECT_EQ(Query(twice, "SELECT `Value` FROM `Property` WHERE `Property` = 'ProductVersion'"),
            (std::vector<TextRow>{{"1.0.1"}}));
#endif
}

TEST_F(PatchInstall, MsiexecAppliesThePatchToAnInstalledReleaseOne) {
  const std::string prefix = d_.root / "wineprefix";
  const std::string properties = SetupProperties();
  ASSERT_FALSE(properties.empty());
  std::string output;
  ASSERT_EQ(ziv::testing::RunWine("msiexec /i '" + ziv::testing::WinePath(database_) + "' /qn" + properties, &output, prefix), 0)
      << output;
  const std::string installed = prefix + "/drive_c/demoapp/";
  ASSERT_TRUE(fs::exists(installed + "readme.txt")) << output;
  EXPECT_FALSE(fs::exists(installed + "added.txt"));
  const std::string guideBefore = ReadBytes(installed + "docs/guide.txt");

  ASSERT_EQ(ziv::testing::RunWine("msiexec /p '" + ziv::testing::WinePath(unpacked_ + "demo.msp") +
                                      "' /qn REINSTALL=ALL REINSTALLMODE=omus" + properties,
                                  &output, prefix),
            0)
      << output;
  EXPECT_EQ(ReadBytes(installed + "readme.txt"), ReadBytes(d_.v2 + "files/readme.txt"));
  EXPECT_EQ(ReadBytes(installed + "config/settings.ini"), ReadBytes(d_.v2 + "files/config/settings.ini"));
  EXPECT_EQ(ReadBytes(installed + "added.txt"), "Added in release 2.\r\n");
  EXPECT_EQ(ReadBytes(installed + "docs/guide.txt"), guideBefore);
}

}  // namespace
}  // namespace ziv
