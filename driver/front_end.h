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
struct ProcessFolders;

enum ExitCode : int {
  kExitSucceeded = 0,
  kExitBuildFailed = 1,
  kExitUsage = 2,
  kExitLoadError = 3,
};

// Runs the build monitor modally for the loaded project; fills the log and returns the
// monitor's result code. Injected so the front end can be tested without a build.
using MonitorRunner =
    std::function<int(ProjectData& project, const PluginLists& plugins,
                      const ProcessFolders& folders, std::vector<std::string>& buildLog)>;

struct FrontEndOptions {
  MonitorRunner runMonitor;
  std::string registryPath;  // plug-in registrations; empty uses the default store
  // Set at start-up; the front end adds the current and the project folder.
  std::string programFolder;
  std::string tempFolder;
};

// args are the parameters without the program name. Returns the exit code.
int RunFrontEnd(const std::vector<std::string>& args, std::ostream& out,
                const FrontEndOptions& options);

}  // namespace ziv
