// Starting a helper program from a Windows command line and waiting for its exit code.
#include "platform/run_and_wait.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace ziv {
namespace {

using Arguments = std::vector<std::string>;

TEST(SplitWindowsCommandLineTest, FollowsTheWindowsRules) {
  const struct {
    std::string line;
    Arguments expected;
  } cases[] = {
      {"", {}},
      {"  a  b\tc ", {"a", "b", "c"}},
      {R"(-spc "C:\certs\my cert.spc" -n "Demo App" "/tmp/out dir/app.exe")",
       {"-spc", R"(C:\certs\my cert.spc)", "-n", "Demo App", "/tmp/out dir/app.exe"}},
      {R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},      // backslashes alone stay
      {R"("a\"b" c)", {"a\"b", "c"}},              // \" is a quote
      {R"("a\\" b)", {R"(a\)", "b"}},              // \\" is a backslash, then the end
      {R"("a\\\"b")", {R"(a\"b)"}},                // \\\" is a backslash and a quote
      {R"("say ""hi""" x)", {"say \"hi\"", "x"}},  // "" inside quotes is one quote
      {R"(pre"mid dle"post)", {"premid dlepost"}},
      {R"("")", {""}},  // an empty quoted argument counts
      {R"("unterminated x)", {"unterminated x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitWindowsCommandLine(c.line), c.expected) << c.line;
  }
}

TEST(RunAndWaitTest, GivesTheExitCodeAndTheArgumentsArriveWhole) {
  testing::TempFolder folder;
  const std::string script = folder / "tool.sh";
  testing::WriteFile(script,
                     "#!/bin/sh\n"
                     "[ \"$#\" = 2 ] && [ \"$1\" = \"one two\" ] && [ \"$2\" = 'x\"y' ] && exit 7\n"
                     "exit 1\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  EXPECT_EQ(RunAndWait(script, R"("one two" "x\"y")", false), 7);
  EXPECT_EQ(RunAndWait(script, "one two", false), 1);
}

TEST(RunAndWaitTest, AProgramThatCannotStartGivesZero) {
  testing::TempFolder folder;
  EXPECT_EQ(RunAndWait(folder / "missing.exe", "-q x", false), 0);
  testing::WriteFile(folder / "not-executable", "data");
  EXPECT_EQ(RunAndWait(folder / "not-executable", "", false), 0);
}

}  // namespace
}  // namespace ziv
