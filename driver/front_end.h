// The whole life of one ziveredu process: banner, command line, project load, overrides,
// plug-in lists, one build monitor run, the printed log and the exit code.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ziv {

struct ProjectData;
struct PluginLists;

enum ExitCode : int {
  kExitSucceeded = 0,
  kExitBuildFailed = 1,
  kExitUsage = 2,
  kExitLoadError = 3,
};

// Monitor result codes.
inline constexpr int kMonitorOk = 1;
inline constexpr int kMonitorFailed = 2;

// Runs the build monitor modally for the loaded project; fills the log and returns the
// monitor's result code. Injected so the front end can be tested without a build.
using MonitorRunner = std::function<int(ProjectData& project, const PluginLists& plugins,
                                        std::vector<std::string>& buildLog)>;

struct FrontEndOptions {
  MonitorRunner runMonitor;
  std::string registryPath;  // plug-in registrations; empty uses the default store
};

// args are the parameters without the program name. Returns the exit code.
int RunFrontEnd(const std::vector<std::string>& args, std::ostream& out,
                const FrontEndOptions& options);

}  // namespace ziv
