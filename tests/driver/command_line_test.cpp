/*
 * Tests ParseCommandLine, which turns arguments into BuildSettings and resolves paths against the
 * folder it is given. The first argument is always the project path. Later arguments are /x= or
 * -x= options in either case, with the first occurrence kept, bare NAME=value compiler variables
 * that are quoted and joined with commas, or /r. Errors land in errorMessage, where a later
 * failing check replaces an earlier one.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temp_folder.h"

namespace ziv {
namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder with proj.mpr at its top and in sub, so relative project paths
  // have real files to find.
  void SetUp() override {
    root_ = testing::FreshTestFolder();
    std::filesystem::create_directories(root_ + "sub");
    std::ofstream(root_ + "proj.mpr") << "x\n";
    std::ofstream(root_ + "sub/proj.mpr") << "x\n";
  }
  BuildSettings Parse(std::vector<std::string> args) { return ParseCommandLine(args, root_); }
  std::string root_;
};

TEST_F(CommandLineTest, ProjectPathIsResolvedAgainstTheCurrentFolder) {
  EXPECT_EQ(Parse({"proj.mpr"}).projectPath, root_ + "proj.mpr");
  // Backslashes in a path become forward slashes, so Windows-style relative paths resolve as well.
  EXPECT_EQ(Parse({"sub\\proj.mpr"}).projectPath, root_ + "sub/proj.mpr");
  EXPECT_EQ(Parse({root_ + "proj.mpr"}).projectPath, root_ + "proj.mpr");
  EXPECT_TRUE(Parse({"proj.mpr"}).errorMessage.empty());
}

TEST_F(CommandLineTest, OptionsStartWithTheirMarkerAndTheFirstWins) {
  struct Case {
    std::vector<std::string> args;
    std::string language, password, variables;
  };
  // Only arguments that begin with / or - count as options; a marker later inside an argument, as
  // in xyz/l=Dutch, leaves it a compiler variable.
  const Case cases[] = {
      {{"proj.mpr", "/l=German"}, "German", "", ""},
      {{"proj.mpr", "-L=German"}, "German", "", ""},
      {{"proj.mpr", "/l=German", "/l=French"}, "German", "", ""},
      {{"proj.mpr", "/p=secret", "-p=other"}, "", "secret", ""},
      {{"/l=proj.mpr", "/p=a b"}, "", "a b", ""},  // parameter 1 is never an option
      // A marker inside a value belongs to the value: no option is switched on.
      {{"proj.mpr", "URL=http://host/p=1"}, "", "", "\"URL=http://host/p=1\""},
      {{"proj.mpr", "xyz/l=Dutch", "/l=German"}, "German", "", "\"xyz/l=Dutch\""},
  };
  for (const Case& c : cases) {
    const BuildSettings s = Parse(c.args);
    EXPECT_EQ(s.language, c.language) << c.args.back();
    EXPECT_EQ(s.password, c.password) << c.args.back();
    EXPECT_EQ(s.compilerVariables, c.variables) << c.args.back();
    if (c.args.front() == "proj.mpr") {
      EXPECT_TRUE(s.errorMessage.empty()) << c.args.back();
    }
  }
}

TEST_F(CommandLineTest, MarkersInsideVariablesChangeNeitherBuildTypeNorOutputFolder) {
  const BuildSettings s = Parse({"proj.mpr", "FLAGS=/b=2", "CMD=run -o=log"});
  EXPECT_TRUE(s.errorMessage.empty()) << s.errorMessage;
  EXPECT_EQ(s.buildType, -1);
  EXPECT_TRUE(s.outputFolder.empty());
  EXPECT_EQ(s.compilerVariables, "\"FLAGS=/b=2\",\"CMD=run -o=log\"");
  // The -o= inside CMD's value created no folder, so the output-folder option never saw it.
  EXPECT_FALSE(std::filesystem::exists(root_ + "=run -o=log"));
}

TEST_F(CommandLineTest, OutputFolderIsMadeAbsoluteAndCreated) {
  const BuildSettings relative = Parse({"proj.mpr", "/O=out\\nested"});
  // A relative /O value is joined to the current folder, giving root_ + "out/nested", and the
  // folder is created during parsing.
  EXPECT_EQ(relative.outputFolder, root_ + "out/nested");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "out/nested"));
  EXPECT_TRUE(relative.errorMessage.empty());

  const BuildSettings absolute = Parse({"proj.mpr", "-o=" + root_ + "abs"});
  EXPECT_EQ(absolute.outputFolder, root_ + "abs");

  std::ofstream(root_ + "afile") << "x";
  // A regular file where a parent folder must go makes creation fail with
  // kErrorInvalidOutputFolder.
  EXPECT_EQ(Parse({"proj.mpr", "/o=afile/below"}).errorMessage, kErrorInvalidOutputFolder);
}

TEST_F(CommandLineTest, BuildTypesAndTheLastFailingCheckWins) {
  struct Case {
    std::vector<std::string> args;
    int buildType;
    std::string error;
  };
  // Valid build types run from 0 to 3. "/b=4" is still stored as 4 but flagged, while negative,
  // non-numeric or empty values leave -1. With missing.mpr, "/b=7" shows the later build-type
  // check replacing the project-not-found error.
  const Case cases[] = {
      {{"proj.mpr"}, -1, ""},
      {{"proj.mpr", "/b=0"}, 0, ""},
      {{"proj.mpr", "-B=3"}, 3, ""},
      {{"proj.mpr", "/b=4"}, 4, kErrorInvalidBuildType},
      {{"proj.mpr", "/b=-1"}, -1, kErrorInvalidBuildType},
      {{"proj.mpr", "/b=x"}, -1, kErrorInvalidBuildType},
      {{"proj.mpr", "/b="}, -1, kErrorInvalidBuildType},
      {{"proj.mpr", "X=1", "/b=9"}, 9, kErrorInvalidBuildType},
      {{"missing.mpr", "/b=1"}, 1, kErrorProjectNotFound},
      {{"missing.mpr", "/b=7"}, 7, kErrorInvalidBuildType},
      {{"missing.mpr", "/o=afile/x"}, -1, kErrorInvalidOutputFolder},
      {{}, -1, kErrorProjectNotFound},
      {{""}, -1, kErrorProjectNotFound},
  };
  std::ofstream(root_ + "afile") << "x";
  for (const Case& c : cases) {
    const BuildSettings s = Parse(c.args);
    const std::string trace = c.args.empty() ? "(none)" : c.args.back();
    EXPECT_EQ(s.buildType, c.buildType) << trace;
    EXPECT_EQ(s.errorMessage, c.error) << trace;
  }
}

TEST_F(CommandLineTest, CompilerVariablesAndNewRevision) {
  // Empty arguments, arguments without =, and unknown marker options are all dropped, so only A=1
  // and B=two words become variables. /r and -R set newRevision, but /rr does not.
  const BuildSettings s = Parse({"proj.mpr", "A=1", "", "/X=1", "-X=2", "X", "B=two words", "/r"});
  EXPECT_EQ(s.compilerVariables, "\"A=1\",\"B=two words\"");
  EXPECT_TRUE(s.newRevision);
  EXPECT_TRUE(Parse({"proj.mpr", "-R"}).newRevision);
  EXPECT_FALSE(Parse({"proj.mpr", "/rr"}).newRevision);
  EXPECT_FALSE(Parse({"proj.mpr"}).newRevision);
  EXPECT_EQ(Parse({"A=1"}).compilerVariables, "");  // parameter 1 is the project
}

TEST(UsageTextTest, EndsWithBlankLineAndMessage) {
  const auto lines = UsageText("ERROR: Invalid build type");
  // The usage text is 15 lines, and its last two are a blank line and the given message, so the
  // error prints after the usage.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines.front(),
            "Usage: velbuild <projectfile> [/o=<outputfolder>] [/b=<buildtype>] [/r]");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], "ERROR: Invalid build type");
}

}  // namespace
}  // namespace ziv
