/*
 * Checks RunChild and ChildProcess, which start a program from an argv list, connect its input,
 * output and errors through pipes and report its exit code, and checks FindProgramOnPath. Shell
 * wraps a script for /bin/sh -c, and Running reads /proc to tell a live process from a gone or
 * zombie one. The tests cover argument passing, environment and working folder, large two-way
 * transfers, a closed input, killing a process group, the destructor's cleanup and missing
 * programs.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/error.h"

namespace ziv {
namespace {

using namespace std::chrono_literals;

ChildProcessOptions Shell(const std::string& script) {
  ChildProcessOptions options;
  options.argv = {"/bin/sh", "-c", script};
  return options;
}

// Gone, or only a zombie waiting for init: either way it no longer runs.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // /proc/<pid>/stat reads "pid (name) state ...", and the name may itself hold ')', so the last
  // one is taken. The state letter sits two characters after it, so "12 (sleep) S" gives 'S'. An
  // unreadable file leaves text empty and gives false.
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

TEST(ChildProcess, PassesArgumentsUnsplitAndSeparatesTheStreams) {
  ChildProcessOptions options;
  // printf applies "%s|" to each remaining argument, so the empty last one adds the second bar of
  // "||", and $HOME arrives unexpanded.
  options.argv = {"printf", "%s|", "a b", "c\"d", "$HOME", ""};
  ChildResult result = RunChild(options);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, "a b|c\"d|$HOME||");

  result = RunChild(Shell("echo out; echo err >&2; exit 3"));
  EXPECT_EQ(result.exitCode, 3);
  EXPECT_EQ(result.output, "out\n");
  EXPECT_EQ(result.errors, "err\n");
}

TEST(ChildProcess, TakesEnvironmentOverridesAndAWorkingFolder) {
  // ${HOME:+home} prints home only when HOME is set and not empty, so the override adds to the
  // inherited environment.
  ChildProcessOptions options = Shell("echo \"$ZIV_CHILD_TEST|${HOME:+home}\"; pwd");
  options.environment = {"ZIV_CHILD_TEST=given"};
  options.workingFolder = "/usr";
  const ChildResult result = RunChild(options);
  EXPECT_EQ(result.output, "given|home\n/usr\n");
}

TEST(ChildProcess, FeedsLargeInputWhileCollectingLargeOutput) {
  // Both far beyond a pipe's buffer: writing all input first would deadlock.
  std::string input;
  for (int i = 0; input.size() < (3 << 20); ++i) input += "line " + std::to_string(i) + "\n";
  ChildProcessOptions options;
  options.argv = {"cat"};
  const ChildResult result = RunChild(options, input);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.output, input);
}

TEST(ChildProcess, WritingToAChildThatStoppedReadingFailsQuietly) {
  ChildProcessOptions options;
  options.argv = {"true"};
  options.input = ChildStream::kPipe;
  ChildProcess child(options);
  EXPECT_EQ(child.Wait(), 0);
  // true exits without reading its input, so the 1 MiB write cannot be delivered.
  EXPECT_FALSE(child.WriteInput(std::string(1 << 20, 'x')));  // no SIGPIPE ends this test
}

TEST(ChildProcess, KillEndsTheWholeGroupAndTheOwnerNeverLeavesAChildBehind) {
  ChildProcess group(Shell("sleep 30 & echo $!; wait"));
  std::string output;
  std::string errors;
  while (output.find('\n') == std::string::npos && group.ReadOutput(output, errors, 1000ms)) {
  }
  const pid_t grandchild = static_cast<pid_t>(std::stoi(output));
  EXPECT_FALSE(group.WaitFor(50ms).has_value());
  group.Kill();
  // The test expects 128 plus the signal number for a killed child: 137 for SIGKILL.
  EXPECT_EQ(group.Wait(), 128 + SIGKILL);
  // The grandchild dies asynchronously after the kill, so this polls up to 100 times, 10 ms apart,
  // before checking.
  for (int i = 0; i < 100 && Running(grandchild); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(Running(grandchild));

  pid_t pid = 0;
  {
    ChildProcessOptions options;
    options.argv = {"sleep", "30"};
    ChildProcess owned(options);
    pid = owned.Pid();
    EXPECT_TRUE(Running(pid));
  }
  // kill with signal 0 only checks that the pid exists; -1 shows that the destructor of owned
  // killed and reaped the child.
  EXPECT_EQ(::kill(pid, 0), -1);  // killed and reaped, not even a zombie
}

TEST(ChildProcess, AMissingProgramIsAnError) {
  ChildProcessOptions options;
  options.argv = {"ziv-no-such-program"};
  try {
    ChildProcess child(options);
    FAIL() << "started a program that does not exist";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("ziv-no-such-program"), std::string::npos);
  }
  options.argv = {"/nonexistent/tool"};
  EXPECT_THROW(ChildProcess{options}, Error);
}

TEST(FindProgramOnPath, SearchesTheFoldersOfPathForExecutables) {
  const std::string folder = std::filesystem::temp_directory_path().string() + "/ziv-path-test-" +
                             std::to_string(::getpid());
  std::filesystem::create_directories(folder + "/a");
  std::filesystem::create_directories(folder + "/b");
  std::ofstream(folder + "/a/tool") << "#!/bin/sh\n";  // not executable: skipped
  std::ofstream(folder + "/b/tool") << "#!/bin/sh\n";
  ::chmod((folder + "/b/tool").c_str(), 0755);
  const char* old = std::getenv("PATH");
  const std::string previous = old != nullptr ? old : "";
  ::setenv("PATH", (folder + "/a:" + folder + "/b").c_str(), 1);
  EXPECT_EQ(FindProgramOnPath("tool"), folder + "/b/tool");
  // PATH now holds only the two test folders, so sh is not found.
  EXPECT_EQ(FindProgramOnPath("sh"), std::nullopt);
  ::setenv("PATH", previous.c_str(), 1);
  EXPECT_TRUE(FindProgramOnPath("sh").has_value());
  EXPECT_EQ(FindProgramOnPath(""), std::nullopt);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace ziv
