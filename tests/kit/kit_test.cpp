// The program folder the build lays out: every binary a valid 32-bit image with
// the resources the build edits, and translations that fit the stub's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "peres/pe_image.h"
#include "peres/resource_tree.h"
#include "peres/string_table.h"
#include "peres/version_resource.h"
#include "peres/pe_test_support.h"

namespace ziv {
namespace {

// Splits a file into the lines that end in CR LF, without the terminator. A CR not followed by LF
// stays inside the line, and a lone LF never ends one. Text after the last CR LF fails the
// expectation and is not returned, so an empty file gives no lines.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<uint8_t> bytes = test::ReadAll(path);
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line.push_back(static_cast<char>(bytes[i]));
    }
  }
  EXPECT_TRUE(line.empty()) << path << " does not end in CR LF";
  return lines;
}

// A skip in SetUp skips the test body; a skip inside a helper the body calls would not.
class Kit : public ::testing::Test {
 protected:
  // Only the stub executable is looked for. When it is missing, every test of this fixture is
  // skipped as not built, and no other kit file is checked here.
  void SetUp() override {
    if (!std::filesystem::exists(test::KitFile("interop/velstub.exe")))
      GTEST_SKIP() << "kit not built";
  }
};

TEST_F(Kit, BinariesAreValidThirtyTwoBitImagesWithVersions) {
  struct Binary {
    const char* path;
    bool dll;
  };
  for (const Binary& b : {Binary{"interop/velstub.exe", false}, Binary{"dependent.exe", false},
                          Binary{"interop/vel.dll", true}, Binary{"actex.dll", true},
                          Binary{"interop/actad.dll", true}, Binary{"interop/actadv.dll", true}}) {
    SCOPED_TRACE(b.path);
    std::vector<uint8_t> bytes = test::ReadAll(test::KitFile(b.path));
    MemorySource source(bytes);
    PeImage image = ParsePeImage(source);
    // 0x14C is the x86 machine in the PE format and 224 is the size of a PE32 optional header, so
    // a 64-bit image fails both checks.
    EXPECT_EQ(image.machine, 0x14C);
    EXPECT_EQ(image.sizeOfOptionalHeader, 224);
    EXPECT_EQ((image.characteristics & pe::kDll) != 0, b.dll);
    // Relocations must be kept and the base relocation directory must be non-empty, so the image
    // can be loaded at a base other than its preferred one.
    EXPECT_FALSE(image.characteristics & pe::kRelocsStripped);
    EXPECT_NE(image.Directory(pe::kDirectoryBaseReloc).size, 0u);
    // The same file is described a second time by a separate pefile-based parser, whose version
    // strings are keyed by the string block they come from.
    test::PeFacts facts = test::DescribeWithPefile(test::KitFile(b.path));
    test::ExpectValidImage(facts);
    // Room for the project's texts: the placeholders are long.
    EXPECT_GE(facts.Get("version_040904e4_CompanyName").size(), 100u);
    EXPECT_GE(facts.Get("version_040904e4_FileDescription").size(), 200u);
    EXPECT_GE(facts.Get("version_040904e4_FileVersion").size(), 40u);
    EXPECT_GE(facts.Get("version_040904e4_LegalCopyright").size(), 200u);
  }
}

TEST_F(Kit, StubsCarryTheResourcesTheBuildEdits) {
  auto tree = [](const char* relative) {
    std::vector<uint8_t> bytes = test::ReadAll(test::KitFile(relative));
    MemorySource source(bytes);
    return ReadResourceTree(source, ParsePeImage(source));
  };
  // 1033 is the Windows language identifier for US English, 14 is the group icon resource type and
  // 6 is the string table type.
  const ResourceKey us = ResourceKey::Id(1033);
  ResourceTree setup = tree("interop/velstub.exe");
  EXPECT_NE(setup.Find(ResourceKey::Id(14), ResourceKey::Name(std::string_view("MAINICON")), us),
            nullptr);
  ResourceTree sfx = tree("dependent.exe");
  EXPECT_NE(sfx.Find(ResourceKey::Id(14), ResourceKey::Name(std::string_view("IDI_ICON3")), us),
            nullptr);
  // ASSERT stops the test at the first missing block, so a parse is only tried on blocks that
  // exist.
  for (uint16_t block : {1, 2, 5}) {
    const ResourceEntry* entry = sfx.Find(ResourceKey::Id(6), ResourceKey::Id(block), us);
    ASSERT_NE(entry, nullptr) << block;
    EXPECT_NO_THROW(ParseStringTableBlock(entry->data));
  }
}

TEST_F(Kit, TranslationsLineUpWithTheMap) {
  std::vector<std::string> map = Lines(test::KitFile("trans/translations.Map"));
  // The map has one tag per translation line, and there are exactly 21 STUB tags, one for each
  // entry of ids below.
  EXPECT_EQ(std::count(map.begin(), map.end(), "STUB"), 21);
  for (const char* language : {"English", "German"}) {
    SCOPED_TRACE(language);
    std::vector<std::string> lines =
        Lines(test::KitFile(std::string("trans/translations.") + language));
    EXPECT_EQ(lines.size(), map.size());
    for (const std::string& line : lines) EXPECT_FALSE(line.empty());
  }
  // The English stub lines are the strings the stub itself carries, in the
  // order of the identifiers the build writes them to.
  const uint16_t ids[] = {9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 22,
                          23, 24, 25, 26, 27, 69, 20, 21, 19, 71};
  std::vector<std::string> english = Lines(test::KitFile("trans/translations.English"));
  test::PeFacts facts = test::DescribeWithPefile(test::KitFile("dependent.exe"));
  // kept pairs the n-th STUB line of the map with ids[n]; for example, the first STUB line must
  // equal string 9 of dependent.exe.
  size_t kept = 0;
  for (size_t i = 0; i < map.size(); ++i) {
    if (map[i] != "STUB") continue;
    EXPECT_EQ(facts.Get("string_" + std::to_string(ids[kept])), english[i]) << "kept line " << kept;
    ++kept;
  }
}

TEST_F(Kit, RuntimeIncludeScriptHasFiveClosedLists) {
  std::vector<std::string> lines = Lines(test::KitFile("runtimes/RuntimeFolders.mis"));
  // Five lines that are exactly $ close five lists, and the last line must be one of them, so no
  // list is left open.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "$"), 5);
  EXPECT_EQ(lines.back(), "$");
}

}  // namespace
}  // namespace ziv
