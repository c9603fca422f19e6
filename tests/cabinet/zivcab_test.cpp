// zivcab from the outside: create, list and extract, and its exit codes.
#include <gtest/gtest.h>

#include "cab_test_support.h"

namespace ziv::testing {
namespace {

// Each test runs the built program as a child process, so ZIV_PROGRAM_DIR must point at the folder
// where zivcab was built.
const std::string kZivcab = std::string(ZIV_PROGRAM_DIR) + "/zivcab";

TEST(Zivcab, CreatesListsAndExtractsWithEachMethod) {
  TempFolder temp;
  WriteFile(temp / "src/a.txt", MixedBytes(50000, 31));
  WriteFile(temp / "src/dir/b.bin", MixedBytes(80000, 32));
  // Each method writes its own cabinet and its own extraction folder, so the second pass never
  // reads the first pass's output.
  for (const std::string method : {"none", "mszip"}) {
    const std::string cabFile = temp / (method + ".cab");
    const ChildResult made =
        RunProgram({kZivcab, "c", "-m", method, "-r", "-P", cabFile, temp / "src"});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    const ChildResult listed = RunProgram({kZivcab, "l", cabFile});
    EXPECT_EQ(listed.exitCode, 0);
    // The listing is checked as text: the 80000-byte size appears in a padded column, and the
    // nested file shows a backslash separator even though it was added from src/dir.
    EXPECT_NE(listed.output.find("     80000  "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("  dir\\b.bin\n"), std::string::npos) << listed.output;
    const ChildResult extracted = RunProgram({kZivcab, "x", cabFile, temp / ("out-" + method)});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
    // ReadTree compares whole trees, so extraction must recreate the subfolder as well as every
    // file's bytes.
    EXPECT_EQ(ReadTree(temp / ("out-" + method)), ReadTree(temp / "src"));
  }
}

TEST(Zivcab, MakesASetOfCabinetsNoLargerThanAsked) {
  TempFolder temp;
  WriteFile(temp / "src/a.bin", MixedBytes(150000, 41));
  WriteFile(temp / "src/b.txt", "bravo");
  std::filesystem::create_directories(temp / "set");
  const ChildResult made =
      RunProgram({kZivcab, "c", "-m", "none", "-d", "40000", temp / "set/app.cab", temp / "src"});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  int members = 0;
  for (const auto& entry : std::filesystem::directory_iterator(temp / "set")) {
    ++members;
    EXPECT_LE(entry.file_size(), 40000u) << entry.path();
  }
  EXPECT_GE(members, 4);
  EXPECT_TRUE(std::filesystem::exists(temp / "set/app2.cab"));
  // The cabextract tool tests the set starting from its first cabinet, so the spanned set must
  // also be readable outside zivcab.
  const ChildResult tested = RunProgram({"cabextract", "-t", temp / "set/app.cab"});
  EXPECT_EQ(tested.exitCode, 0) << tested.output;
  const ChildResult extracted = RunProgram({kZivcab, "x", temp / "set/app.cab", temp / "out"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  EXPECT_EQ(ReadTree(temp / "out"), ReadTree(temp / "src"));
}

TEST(Zivcab, FailuresExitNonZeroWithAMessage) {
  TempFolder temp;
  WriteFile(temp / "a.txt", "a");
  WriteFile(temp / "exists.cab", "x");
  WriteFile(temp / "junk.cab", "not a cabinet at all, just text");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message;
  };
  // In these cases, exit code 1 marks bad input files (existing, missing or invalid) and exit code
  // 2 marks bad arguments or methods, such as an LZX window of 9 or an unknown method name.
  const std::vector<Case> cases = {
      {{"c", temp / "exists.cab", temp / "a.txt"}, 1, "Cabinet already exists"},
      {{"c", temp / "new.cab", temp / "missing.txt"}, 1, "no such file or folder"},
      {{"c", "-m", "lzx:9", temp / "new.cab", temp / "a.txt"}, 2, "LZX window"},
      {{"c", "-m", "zstd", temp / "new.cab", temp / "a.txt"}, 2, "unknown compression"},
      {{"l", temp / "junk.cab"}, 1, "Invalid cabinet file"},
      {{"x", temp / "missing.cab", temp / "out"}, 1, "Invalid cabinet file"},
      {{"q"}, 2, "unknown command"},
      {{}, 2, "usage"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kZivcab};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult run = RunProgram(argv);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
    // Only a substring of standard error is matched, so the wording around each message may
    // change.
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << c.message << ": " << run.errors;
  }
}

}  // namespace
}  // namespace ziv::testing
