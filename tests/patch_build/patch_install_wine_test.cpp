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
using testing::DemoReleases;
using testing::RunProgram;
using ziv::ChildResult;

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

[[maybe_unused]] std::vector<TextRow> Sorted(std::vector<TextRow> rows,
                                             std::initializer_list<std::size_t> dropColumns = {}) {
  for (TextRow& row : rows) {
    std::vector<std::size_t> drop(dropColumns);
    std::sort(drop.rbegin(), drop.rend());
    for (std::size_t c : drop) row.erase(row.begin() + static_cast<long>(c));
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The string value a Registry row (key, root, key path, name, value) names, as reg reads it
// in prefix's 32-bit view; empty when reg finds no such value. The rows hold the line's
// install-time placeholders, which plain msiexec writes as they are.
std::string InstalledValue(const std::string& prefix, const TextRow& row) {
  static const char* const roots[] = {"HKCR", "HKCU", "HKLM", "HKU"};
  const int root = std::stoi(row.at(1));
  if (root < 0 || root > 3) return {};
  std::string output;
  if (ziv::testing::RunWine(std::string("reg query '") + roots[root] + "\\" + row[2] + "' /v '" +
                                row[3] + "' /reg:32",
                            &output, prefix) != 0) {
    return {};
  }
  const std::string head = "    " + row[3] + "    REG_SZ    ";
  const std::size_t at = output.find(head);
  if (at == std::string::npos) return {};
  const std::size_t from = at + head.size();
  return output.substr(from, output.find_first_of("\r\n", from) - from);
}

// The Registry rows (key, root, key path, name, value) of the "Write Registry" line whose
// row key holds mark.
std::vector<TextRow> RegistryRowsOf(const std::string& database, const std::string& mark) {
  std::vector<TextRow> rows;
  for (TextRow& row :
       Query(database, "SELECT `Registry`, `Root`, `Key`, `Name`, `Value` FROM `Registry`")) {
    if (row[0].find(mark) != std::string::npos) rows.push_back(std::move(row));
  }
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

  // What the setup of database gives msiexec: "TRUE" for every line's condition property, a
  // folder for every placeholder folder property.
  static std::string SetupProperties(const std::string& database) {
    std::string properties;
    const std::regex condition(R"((\w+) = "TRUE")");
    for (const TextRow& row : Query(database, "SELECT `Condition` FROM `Component`")) {
      std::smatch match;
      if (std::regex_search(row[0], match, condition) &&
          properties.find(match[1].str() + "=") == std::string::npos) {
        properties += " " + match[1].str() + "=TRUE";
      }
    }
    for (const TextRow& row : Query(database, "SELECT `Property`, `Value` FROM `Property`")) {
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
  const std::string once =
      patchwiz::testing::ApplyTransform(database_, d_.root / "t1.mst", d_.root / "once.msi");
  const std::string twice =
      patchwiz::testing::ApplyTransform(once, d_.root / "t2.mst", d_.root / "twice.msi");

  for (const char* table : {"Component", "Feature", "FeatureComponents", "Directory"}) {
    const std::string sql = std::string("SELECT * FROM `") + table + "`";
    EXPECT_EQ(Sorted(Query(twice, sql)), Sorted(Query(upgraded, sql))) << table;
  }
  // The registry value release 2 changed is a line of its own there (its row key follows
  // the value); it arrives with the database changes, and the patch's own additions leave
  // the Registry table alone.
  const std::string registry = "SELECT * FROM `Registry`";
  ASSERT_EQ(RegistryRowsOf(database_, "VERSION100").size(), 1u);
  ASSERT_TRUE(RegistryRowsOf(database_, "VERSION101").empty());
  ASSERT_EQ(RegistryRowsOf(upgraded, "VERSION101").size(), 1u);
  ASSERT_TRUE(RegistryRowsOf(upgraded, "VERSION100").empty());
  EXPECT_EQ(Sorted(Query(once, registry)), Sorted(Query(upgraded, registry)));
  EXPECT_EQ(Sorted(Query(twice, registry)), Sorted(Query(upgraded, registry)));

  // Files apart from the patch's sequences and attributes.
  EXPECT_EQ(Sorted(Query(twice, "SELECT * FROM `File`"), {6, 7}),
            Sorted(Query(upgraded, "SELECT * FROM `File`"), {6, 7}));
  // The patch's files follow the highest sequence of either release, in release 2's order.
  int lastSequence = 0;
  for (const std::string& release : {database_, upgraded}) {
    for (const TextRow& row : Query(release, "SELECT `Sequence` FROM `File`")) {
      lastSequence = std::max(lastSequence, std::stoi(row[0]));
    }
  }
  ASSERT_GT(lastSequence, 0);
  std::vector<TextRow> patched;
  for (const TextRow& row : Query(twice, "SELECT `File`, `Sequence` FROM `File`")) {
    if (std::stoi(row[1]) > lastSequence) patched.push_back(row);
  }
  EXPECT_EQ(Sorted(patched),
            (std::vector<TextRow>{{"f_added.txt", std::to_string(lastSequence + 3)},
                                  {"f_readme.txt", std::to_string(lastSequence + 2)},
                                  {"f_settings.ini", std::to_string(lastSequence + 1)}}));
  const auto media =
      Query(twice, "SELECT `DiskId`, `LastSequence`, `Cabinet` FROM `Media` ORDER BY `DiskId`");
  const auto releaseTwoMedia =
      Query(upgraded, "SELECT `DiskId`, `LastSequence`, `Cabinet` FROM `Media`");
  ASSERT_EQ(media.size(), 2u);
  EXPECT_EQ(media[0], releaseTwoMedia.at(0));
  EXPECT_EQ(media[1][1], std::to_string(lastSequence + 3));
  EXPECT_EQ(media[1][2].rfind("#PCW_CAB_", 0), 0u);
  EXPECT_EQ(Query(twice, "SELECT `Value` FROM `Property` WHERE `Property` = 'ProductVersion'"),
            (std::vector<TextRow>{{"1.0.1"}}));
#endif
}

TEST_F(PatchInstall, MsiexecAppliesThePatchToAnInstalledReleaseOne) {
  // Release 2 as a plain build, for the properties its setup would give.
  const ChildResult plain = DemoReleases::Build(d_.v2, "0");
  ASSERT_EQ(plain.exitCode, 0) << plain.output;
  const std::string upgraded = d_.v2 + "Release/Uncompressed/data/demo.msi";
  const std::vector<TextRow> oldValue = RegistryRowsOf(database_, "VERSION100");
  const std::vector<TextRow> newValue = RegistryRowsOf(upgraded, "VERSION101");
  ASSERT_EQ(oldValue.size(), 1u);
  ASSERT_EQ(newValue.size(), 1u);

  const std::string prefix = d_.root / "wineprefix";
  const std::string properties = SetupProperties(database_);
  ASSERT_FALSE(properties.empty());
  std::string output;
  ASSERT_EQ(ziv::testing::RunWine(
                "msiexec /i '" + ziv::testing::WinePath(database_) + "' /qn" + properties, &output,
                prefix),
            0)
      << output;
  const std::string installed = prefix + "/drive_c/demoapp/";
  ASSERT_TRUE(fs::exists(installed + "readme.txt")) << output;
  EXPECT_FALSE(fs::exists(installed + "added.txt"));
  const std::string guideBefore = ReadBytes(installed + "docs/guide.txt");
  ASSERT_EQ(InstalledValue(prefix, oldValue[0]), oldValue[0][4]);
  EXPECT_EQ(InstalledValue(prefix, newValue[0]), "");

  // Every line has a feature of its own, so a line release 2 added (or changed: its row key
  // follows its fields) brings a new feature, which the engine installs only when asked
  // to; REINSTALL=ALL would leave it absent, like it was before the patch.
  std::string reinstall;
  std::string add;
  const std::vector<TextRow> before = Query(database_, "SELECT `Feature` FROM `Feature`");
  for (const TextRow& feature : Query(upgraded, "SELECT `Feature` FROM `Feature`")) {
    std::string& list =
        std::find(before.begin(), before.end(), feature) != before.end() ? reinstall : add;
    list += (list.empty() ? "" : ",") + feature[0];
  }
  EXPECT_NE(add.find("VERSION101"), std::string::npos) << add;
  ASSERT_EQ(ziv::testing::RunWine("msiexec /p '" + ziv::testing::WinePath(unpacked_ + "demo.msp") +
                                      "' /qn REINSTALL=" + reinstall + " ADDLOCAL=" + add +
                                      " REINSTALLMODE=omus" + SetupProperties(upgraded),
                                  &output, prefix),
            0)
      << output;
  EXPECT_EQ(ReadBytes(installed + "readme.txt"), ReadBytes(d_.v2 + "files/readme.txt"));
  EXPECT_EQ(ReadBytes(installed + "config/settings.ini"),
            ReadBytes(d_.v2 + "files/config/settings.ini"));
  EXPECT_EQ(ReadBytes(installed + "added.txt"), "Added in release 2.\r\n");
  EXPECT_EQ(ReadBytes(installed + "docs/guide.txt"), guideBefore);
  EXPECT_EQ(InstalledValue(prefix, newValue[0]), newValue[0][4]);
}

}  // namespace
}  // namespace ziv
