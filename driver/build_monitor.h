// The build monitor: prepares the build folder, writes the log header, runs the build
// thread and watches it on a 100 ms timer, merges compression progress into the log,
// handles cancel and ends with a result code. Headless: log and result are all it shows.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "project/process_folders.h"

namespace ziv {

class BuildSession;
class ReplaceableStages;
class StatusLine;
class TBuildThread;
struct PluginLists;
struct ProjectData;

// Result codes: running, then OK or failed.
inline constexpr int kMonitorRunning = 0;
inline constexpr int kMonitorOk = 1;
inline constexpr int kMonitorFailed = 2;

class BuildMonitor {
 public:
  // Creates the session of the monitor's one build. Everything passed by reference must
  // outlive the monitor.
  BuildMonitor(ProjectData& project, const PluginLists& plugIns, const ProcessFolders& folders,
               std::vector<std::string>& buildLog, std::ostream& console,
               ReplaceableStages& stages);
  ~BuildMonitor();
  BuildMonitor(const BuildMonitor&) = delete;
  BuildMonitor& operator=(const BuildMonitor&) = delete;

  // On the console: start errors are printed there and a failed build ends the monitor.
  void SetCommandLineMode(bool on) { commandLineMode_ = on; }

  // Header, build folder and the build thread; a start error ends the monitor instead.
  void Start();
  // One tick of the poll timer.
  void Poll();
  // Cancels the running build, or closes the monitor after a failure.
  void Cancel();

  [[nodiscard]] int Result() const { return result_; }
  [[nodiscard]] const std::string& ErrorText() const { return errorText_; }
  [[nodiscard]] bool PollTimerEnabled() const { return pollTimerEnabled_; }
  [[nodiscard]] bool CloseMode() const { return closeMode_; }
  [[nodiscard]] bool CancelEnabled() const { return cancelEnabled_; }

  struct ModalOptions {
    // Asked between hand-overs; the first true cancels the build.
    std::function<bool()> interruptRequested;
    StatusLine* status = nullptr;
    std::chrono::milliseconds pollInterval{100};
  };
  // Start, then serve the build thread's hand-overs and the poll timer on this thread
  // until a result is set. Returns after the build thread has ended.
  int RunModal(const ModalOptions& options);

  // Waits for the build thread, when one was started.
  void WaitForThread();

  // The session of the build; its deliverables and tables are final once the build
  // thread has ended.
  [[nodiscard]] BuildSession& Session() { return *session_; }

 private:
  void SetResult(int result) { result_ = result; }

  std::unique_ptr<BuildSession> session_;
  std::vector<std::string>& buildLog_;
  std::ostream& console_;
  ReplaceableStages& stages_;
  std::unique_ptr<TBuildThread> thread_;

  bool commandLineMode_ = false;
  int result_ = kMonitorRunning;
  bool closeMode_ = false;
  bool cancelEnabled_ = true;
  bool pollTimerEnabled_ = false;
  std::string errorText_;
  std::optional<std::string> lastProgressLine_;  // placed by the last poll, for the status line
};

// Runs one build for the console driver: command-line mode, Ctrl+C cancels (a second
// one ends the process), a status line on standard error when it is a terminal. Start
// errors are printed on console. Returns kMonitorOk or kMonitorFailed after the build
// thread has ended; buildLog then holds the whole log.
int RunBuildMonitor(ProjectData& project, const PluginLists& plugIns, const ProcessFolders& folders,
                    std::vector<std::string>& buildLog, std::ostream& console);

}  // namespace ziv
