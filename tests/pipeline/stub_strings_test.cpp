// The SFX stub's messages: the translation's "STUB" lines go into its string table only
// when there are exactly 21 of them.
#include "pipeline/stub_strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "program_folder.h"
#include "run_program.h"
#include "temp_folder.h"

namespace ziv {
namespace {

using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// The stub's strings as python3-pefile reads them: identifier -> text.
std::map<int, std::string> StubStrings(const std::string& path) {
  const ChildResult result = testing::RunProgram({"/usr/bin/python3", ZIV_PE_CHECK, path});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  std::map<int, std::string> strings;
  std::size_t start = 0;
  while (start < result.output.size()) {
    std::size_t end = result.output.find('\n', start);
    if (end == std::string::npos) end = result.output.size();
    const std::string line = result.output.substr(start, end - start);
    if (line.starts_with("string_")) {
      const std::size_t eq = line.find('=');
      strings[std::stoi(line.substr(7, eq - 7))] = line.substr(eq + 1);
    }
    start = end + 1;
  }
  return strings;
}

std::string CrLf(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class StubStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::KitBuilt()) GTEST_SKIP() << "kit not built";
    stub_ = temp_ / "ulteriordependent.exe";
    std::filesystem::copy_file(std::string(ZIV_PROGRAM_DIR) + "/dependent.exe", stub_);
  }

  // A map with stubLines "STUB" lines among engine lines, and a translation whose line at
  // each step says which step it is.
  bool Write(int stubLines) {
    Lines map, translation;
    for (int step = 0; step < stubLines + 6; ++step) {
      const bool stub = step >= 3 && step < 3 + stubLines;
      map.push_back(stub ? "STUB" : "ENGINE");
      translation.push_back("text of step " + std::to_string(step));
    }
    WriteFile(temp_ / "translations.Map", CrLf(map));
    WriteFile(temp_ / "translations.Test", CrLf(translation));
    return WriteStubStrings(stub_, temp_ / "translations.Map", temp_ / "translations.Test");
  }

  testing::TempFolder temp_;
  std::string stub_;
};

TEST_F(StubStringsTest, TwentyOneStubLinesReplaceTheMessagesAndEmptyTheRest) {
  ASSERT_TRUE(Write(21));
  const std::map<int, std::string> strings = StubStrings(stub_);
  for (std::size_t line = 0; line < kStubStringIds.size(); ++line) {
    const auto it = strings.find(kStubStringIds[line]);
    ASSERT_NE(it, strings.end()) << "identifier " << kStubStringIds[line];
    EXPECT_EQ(it->second, "text of step " + std::to_string(line + 3));
  }
  // Every other string of the three blocks is empty now; a reader lists only the others.
  for (const auto& [id, text] : strings) {
    const bool inBlocks = id < 32 || (id >= 64 && id < 80);
    if (!inBlocks) continue;
    const bool mapped =
        std::find(kStubStringIds.begin(), kStubStringIds.end(), id) != kStubStringIds.end();
    EXPECT_TRUE(mapped || text.empty()) << "identifier " << id << ": " << text;
  }
}

TEST_F(StubStringsTest, AnyOtherNumberOfStubLinesLeavesTheStubAsItWas) {
  const std::string original = ReadFile(stub_);
  for (const int count : {0, 20, 22}) {
    SCOPED_TRACE(count);
    EXPECT_FALSE(Write(count));
    EXPECT_EQ(ReadFile(stub_), original);
  }
}

TEST(KeptStubLinesTest, TheTranslationIsReadBesideTheMapUntilTheMapEnds) {
  EXPECT_EQ(
      KeptStubLines({"ENGINE", "STUB", "stub", "STUB ", "STUB"}, {"a", "b", "c", "d", "e", "f"}),
      (Lines{"b", "e"}));
  // A translation that ends first gives empty lines; lines past the map's end are unused.
  EXPECT_EQ(KeptStubLines({"STUB", "STUB", "STUB"}, {"only"}), (Lines{"only", "", ""}));
  EXPECT_EQ(KeptStubLines({}, {"a"}), Lines{});
}

}  // namespace
}  // namespace ziv
