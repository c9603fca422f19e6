/*
 * Starts a program with posix_spawn and talks to it through optional pipes. The constructor
 * resolves the program on PATH and connects each standard stream to the parent's, to /dev/null or
 * to a pipe. It also puts the child in its own process group with default signal handling and
 * keeps the parent's pipe ends, making stdin's end non-blocking. Drain polls the output and error
 * pipes into pending buffers that ReadOutput hands over, and WriteInput feeds stdin, draining
 * output whenever the pipe is full. Wait, TryWait and WaitFor reap the child once and cache the
 * exit code, which Signal, the destructor and move assignment consult. RunChild runs the whole
 * cycle for one input string.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/error.h"

// The parent's environment, the base that MergedEnvironment copies from.
extern char** environ;

namespace ziv {

namespace {

// Resets the member to -1 so a later close of the same descriptor does nothing.
void CloseFd(int& fd) {
  if (fd >= 0) {
    ::close(fd);
    fd = -1;
  }
}

// Both ends close on exec, so a child started by another thread never inherits the
// parent's ends (an inherited write end would keep our reader from ever seeing EOF).
void MakePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    throw Error(std::string("Cannot create a pipe: ") + std::strerror(errno));
  }
}

// An override replaces every inherited entry with the same name, and all overrides follow the
// inherited entries in their given order. For example, PATH=/x drops the inherited PATH. An
// override without '=' is compared by its whole text.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& overrides) {
  std::vector<std::string> merged;
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view current(*entry);
    bool replaced = false;
    for (const std::string& o : overrides) {
      if (nameOf(o) == nameOf(current)) {
        replaced = true;
        break;
      }
    }
    if (!replaced) merged.emplace_back(current);
  }
  merged.insert(merged.end(), overrides.begin(), overrides.end());
  return merged;
}

// The pointers point into texts, which must outlive the array and must not be resized; the final
// null ends the list as exec expects.
std::vector<char*> PointerArray(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A normal exit gives its code, and death by a signal gives 128 plus the signal number (SIGKILL,
// 9, gives 137). Any other status gives -1.
int DecodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Owns the spawn attribute and file-action objects for the length of one spawn.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

}  // namespace

ChildProcess::ChildProcess(const ChildProcessOptions& options) {
  if (options.argv.empty() || options.argv.front().empty()) {
    throw Error("Cannot start a program without a name");
  }
  std::string program = options.argv.front();
  // Only a name without a slash is searched on PATH; a name with a slash is passed to posix_spawn
  // as given.
  if (program.find('/') == std::string::npos) {
    const auto found = FindProgramOnPath(program);
    if (!found) throw Error("Cannot start program " + program + ": not found in PATH");
    program = *found;
  }

  int inputPipe[2] = {-1, -1};
  int outputPipe[2] = {-1, -1};
  int errorPipe[2] = {-1, -1};
  // Used only on failure paths; closing the ends that are already -1 does nothing, so each open
  // end is closed exactly once.
  auto closePipes = [&] {
    for (int* p : {inputPipe, outputPipe, errorPipe}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
  };

  SpawnSetup setup;
  try {
    // For a pipe, the child's end is duplicated onto its standard descriptor. The duplicate does
    // not carry close-on-exec, so it is the only copy of that end the program keeps after exec.
    auto attach = [&](ChildStream mode, int childFd, int pipe[2], bool childReads) {
      switch (mode) {
        case ChildStream::kInherit:
          break;
        case ChildStream::kNull:
          posix_spawn_file_actions_addopen(&setup.actions_, childFd, "/dev/null",
                                           childReads ? O_RDONLY : O_WRONLY, 0);
          break;
        case ChildStream::kPipe:
          MakePipe(pipe);
          posix_spawn_file_actions_adddup2(&setup.actions_, childReads ? pipe[0] : pipe[1],
                                           childFd);
          break;
      }
    };
    attach(options.input, STDIN_FILENO, inputPipe, true);
    attach(options.output, STDOUT_FILENO, outputPipe, false);
    attach(options.errors, STDERR_FILENO, errorPipe, false);
  } catch (...) {
    closePipes();
    throw;
  }
  // The change of folder happens in the child only, before exec.
  if (!options.workingFolder.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions_, options.workingFolder.c_str());
  }

  // A group of its own lets Kill reach anything the program starts in turn; the child
  // gets default signal handling whatever this process blocks or ignores.
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setflags(&setup.attributes_,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 makes the child's own pid its group id, which Signal relies on when it signals -pid_.
  posix_spawnattr_setpgroup(&setup.attributes_, 0);
  // An empty mask means the child starts with no signal blocked, whatever the spawning thread
  // blocks.
  posix_spawnattr_setsigmask(&setup.attributes_, &noSignals);
  posix_spawnattr_setsigdefault(&setup.attributes_, &defaults);

  std::vector<std::string> arguments = options.argv;
  std::vector<std::string> environment = MergedEnvironment(options.environment);
  std::vector<char*> argvPointers = PointerArray(arguments);
  std::vector<char*> envPointers = PointerArray(environment);

  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno, so rc is what is passed to
  // strerror.
  const int rc = ::posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attributes_,
                               argvPointers.data(), envPointers.data());
  if (rc != 0) {
    closePipes();
    throw Error("Cannot start program " + program + ": " + std::strerror(rc));
  }
  pid_ = pid;
  // The parent closes the child's ends of the pipes. Otherwise the output reads would never see
  // EOF, and the child would never see EOF on stdin after CloseInput.
  CloseFd(inputPipe[0]);
  CloseFd(outputPipe[1]);
  CloseFd(errorPipe[1]);
  inputFd_ = inputPipe[1];
  outputFd_ = outputPipe[0];
  errorFd_ = errorPipe[0];
  // Non-blocking stdin lets WriteInput see a full pipe as EAGAIN and drain output, instead of
  // stalling while the child itself is blocked writing to a full output pipe.
  if (inputFd_ >= 0) ::fcntl(inputFd_, F_SETFL, ::fcntl(inputFd_, F_GETFL) | O_NONBLOCK);
}

// A child not yet reaped is killed and waited for, so it does not outlive the object unreaped.
ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exitCode_) {
    Kill();
    Wait();
  }
  CloseAll();
}

// The moved-from object keeps pid -1, closed descriptors and no exit code, so its destructor
// neither kills nor closes anything.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      inputFd_(std::exchange(other.inputFd_, -1)),
      outputFd_(std::exchange(other.outputFd_, -1)),
      errorFd_(std::exchange(other.errorFd_, -1)),
      pendingOutput_(std::move(other.pendingOutput_)),
      pendingErrors_(std::move(other.pendingErrors_)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)) {}

// The current child is killed and reaped before the other's child and descriptors are taken over.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !exitCode_) {
      Kill();
      Wait();
    }
    CloseAll();
    pid_ = std::exchange(other.pid_, -1);
    inputFd_ = std::exchange(other.inputFd_, -1);
    outputFd_ = std::exchange(other.outputFd_, -1);
    errorFd_ = std::exchange(other.errorFd_, -1);
    pendingOutput_ = std::move(other.pendingOutput_);
    pendingErrors_ = std::move(other.pendingErrors_);
    exitCode_ = std::exchange(other.exitCode_, std::nullopt);
  }
  return *this;
}

void ChildProcess::CloseAll() {
  CloseFd(inputFd_);
  CloseFd(outputFd_);
  CloseFd(errorFd_);
}

// Polls once, where -1 waits indefinitely and 0 does not wait, then reads at most one 16 KiB chunk
// from each ready output stream. EOF or any read error other than EAGAIN closes that stream, which
// is how ReadOutput learns the child has finished writing. Stdin is polled only so a blocked
// writer wakes when the pipe has room; it is never read.
void ChildProcess::Drain(int timeoutMs, bool alsoWaitForInput) {
  pollfd fds[3];
  int count = 0;
  int outputIndex = -1;
  int errorIndex = -1;
  if (outputFd_ >= 0) {
    outputIndex = count;
    fds[count++] = {outputFd_, POLLIN, 0};
  }
  if (errorFd_ >= 0) {
    errorIndex = count;
    fds[count++] = {errorFd_, POLLIN, 0};
  }
  if (alsoWaitForInput && inputFd_ >= 0) fds[count++] = {inputFd_, POLLOUT, 0};
  if (count == 0) return;
  int ready;
  do {
    ready = ::poll(fds, count, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  // On a timeout or a poll error, nothing is read.
  if (ready <= 0) return;

  auto readInto = [](int& fd, short revents, std::string& buffer) {
    // POLLHUP and POLLERR also lead to a read, which then returns 0 or an error and closes the
    // descriptor.
    if ((revents & (POLLIN | POLLHUP | POLLERR)) == 0) return;
    char chunk[16384];
    ssize_t n;
    do {
      n = ::read(fd, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
      buffer.append(chunk, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      CloseFd(fd);
    }
  };
  if (outputIndex >= 0) readInto(outputFd_, fds[outputIndex].revents, pendingOutput_);
  if (errorIndex >= 0) readInto(errorFd_, fds[errorIndex].revents, pendingErrors_);
}

// Returns false when stdin is not an open pipe or a write fails, for example with EPIPE after the
// child has ended. In that case part of the data may already have been written.
bool ChildProcess::WriteInput(std::string_view data) {
  if (inputFd_ < 0) return false;
  // A child that has already ended would otherwise kill this process with SIGPIPE.
  // The signal is blocked for this thread only and a SIGPIPE it raised is taken back.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  sigset_t previousMask;
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
  sigset_t pendingBefore;
  sigpending(&pendingBefore);
  const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;

  bool ok = true;
  while (!data.empty()) {
    const ssize_t n = ::write(inputFd_, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // While the pipe is full, output is drained so that a child writing before it reads further
      // cannot deadlock both sides. The call also returns as soon as stdin has room.
      Drain(-1, true);
    } else {
      ok = false;
      break;
    }
  }

  // A zero-timeout sigtimedwait consumes the SIGPIPE raised by this write. A SIGPIPE already
  // pending beforehand is left as it was.
  if (!ok && !wasPending) {
    const timespec noWait{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return ok;
}

void ChildProcess::CloseInput() { CloseFd(inputFd_); }

// Buffered data is handed over first, without polling; otherwise one poll waits up to timeout. The
// result is false only when nothing is buffered and both streams are closed, so looping until
// false collects everything. A true result after a timeout may add nothing.
bool ChildProcess::ReadOutput(std::string& output, std::string& errors,
                              std::chrono::milliseconds timeout) {
  if (pendingOutput_.empty() && pendingErrors_.empty()) {
    if (outputFd_ < 0 && errorFd_ < 0) return false;
    Drain(static_cast<int>(timeout.count()), false);
  }
  output += pendingOutput_;
  errors += pendingErrors_;
  pendingOutput_.clear();
  pendingErrors_.clear();
  return true;
}

void ChildProcess::Signal(int signalNumber) {
  // Nothing is sent once the child has been reaped, because its pid may then belong to another
  // process.
  if (pid_ <= 0 || exitCode_) return;
  // Signals the child's whole group first; if that fails, it signals the child alone.
  if (::kill(-pid_, signalNumber) != 0) ::kill(pid_, signalNumber);
}

void ChildProcess::Kill() { Signal(SIGKILL); }

int ChildProcess::Wait() {
  if (exitCode_) return *exitCode_;
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  // A waitpid failure is cached as -1, so later calls return -1 without waiting again.
  exitCode_ = r == pid_ ? DecodeStatus(status) : -1;
  return *exitCode_;
}

std::optional<int> ChildProcess::TryWait() {
  if (exitCode_) return exitCode_;
  if (pid_ <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // A result of 0 means the child is still running; nothing is cached.
  if (r == 0) return std::nullopt;
  exitCode_ = r == pid_ ? DecodeStatus(status) : -1;
  return exitCode_;
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Sleeps double from 1 ms up to 50 ms (1, 2, 4, 8, 16, 32, 50, 50 and so on), so a short-lived
  // child is noticed quickly. A timeout of 0 checks exactly once.
  auto step = std::chrono::milliseconds(1);
  while (true) {
    if (auto code = TryWait()) return code;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(step);
    step = std::min(step * 2, std::chrono::milliseconds(50));
  }
}

ChildResult RunChild(ChildProcessOptions options, std::string_view input) {
  // Stdin is a pipe only when there is input; otherwise it is /dev/null, so the child reads EOF at
  // once.
  options.input = input.empty() ? ChildStream::kNull : ChildStream::kPipe;
  options.output = ChildStream::kPipe;
  options.errors = ChildStream::kPipe;
  ChildProcess child(options);
  ChildResult result;
  if (!input.empty()) {
    // The write's result is not checked; output is still collected from a child that stops reading
    // early.
    child.WriteInput(input);
    child.CloseInput();
  }
  // Loops until both streams are closed, with each poll waiting indefinitely; the child is reaped
  // only after that.
  while (child.ReadOutput(result.output, result.errors, std::chrono::milliseconds(-1))) {
  }
  result.exitCode = child.Wait();
  return result;
}

// An empty PATH entry means the current folder, and an unset PATH falls back to a fixed default
// list. The first match that is a regular executable file is returned.
std::optional<std::string> FindProgramOnPath(std::string_view name) {
  if (name.empty()) return std::nullopt;
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    std::string folder(folders.substr(0, colon));
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + std::string(name);
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) break;
    folders.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

// Directories are excluded even though access would accept them for X_OK.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

}  // namespace ziv
