// Starts a program from an argument vector and talks to it through pipes. The child runs
// in a process group of its own; it is killed and reaped when its owner goes away, so no
// child outlives the object that started it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ziv {

enum class ChildStream {
  kInherit,  // the child shares this process's stream
  kPipe,     // a pipe this object writes to (stdin) or reads from (stdout, stderr)
  kNull,     // /dev/null
};

struct ChildProcessOptions {
  // argv[0] is the program: a path, or a bare name looked up in PATH.
  std::vector<std::string> argv;
  // "NAME=VALUE" entries that replace or extend the inherited environment.
  std::vector<std::string> environment;
  // Empty: the current folder.
  std::string workingFolder;
  ChildStream input = ChildStream::kNull;
  ChildStream output = ChildStream::kPipe;
  ChildStream errors = ChildStream::kPipe;
};

class ChildProcess {
 public:
  // Raises ziv::Error when the program cannot be started.
  explicit ChildProcess(const ChildProcessOptions& options);
  ~ChildProcess();

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] pid_t Pid() const { return pid_; }

  // Writes all of data to the child's input, collecting the child's output meanwhile so
  // that neither side can block the other. False when the child no longer reads.
  bool WriteInput(std::string_view data);
  void CloseInput();

  // Waits up to timeout for output and appends what arrived (also output collected while
  // writing input). False once both output pipes are closed and drained.
  bool ReadOutput(std::string& output, std::string& errors, std::chrono::milliseconds timeout);

  // SIGKILL to the child's process group; no effect once it has been reaped.
  void Kill();

  // Exit code, or 128 + signal number when a signal ended the child.
  int Wait();
  std::optional<int> TryWait();
  std::optional<int> WaitFor(std::chrono::milliseconds timeout);

  [[nodiscard]] bool Finished() const { return exitCode_.has_value(); }

 private:
  void Signal(int signalNumber);
  void CloseAll();
  // Moves whatever the output pipes hold into the pending buffers; timeout as for poll().
  void Drain(int timeoutMs, bool alsoWaitForInput);

  pid_t pid_ = -1;
  int inputFd_ = -1;
  int outputFd_ = -1;
  int errorFd_ = -1;
  std::string pendingOutput_;
  std::string pendingErrors_;
  std::optional<int> exitCode_;
};

struct ChildResult {
  int exitCode = 0;
  std::string output;
  std::string errors;
};

// Runs the program to its end, feeding it input and collecting stdout and stderr.
// Raises ziv::Error when it cannot be started.
ChildResult RunChild(ChildProcessOptions options, std::string_view input = {});

// Full path of an executable file called name in one of the folders of PATH.
std::optional<std::string> FindProgramOnPath(std::string_view name);

// True when path names a regular file this process may execute.
bool IsExecutableFile(const std::string& path);

}  // namespace ziv
