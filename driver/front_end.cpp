/*
 * Drives one process run from its arguments to its exit code: the banner, command-line parsing,
 * the project load with its overrides, and the plug-in lists read from the registry store. It then
 * runs the injected monitor and prints the log. Usage errors return before anything is loaded, a
 * load error returns kExitLoadError and a build error kExitBuildFailed. LoadedProject releases the
 * project on every path after Load.
 */
#include "driver/front_end.h"

#include <exception>

#include "driver/build_monitor.h"
#include "driver/command_line.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "platform/guid.h"
#include "platform/paths.h"
#include "platform/process_info.h"
#include "platform/registry_store.h"
#include "plugins/plugin_lists.h"
#include "project/process_folders.h"
#include "project/project_data.h"
#include "project/project_loader.h"

namespace ziv {

namespace {

constexpr const char* kConsoleError = "ERROR: ";

void PrintBanner(std::ostream& out) { out << "\nQuillmark\nCommand Line Build Utility\n\n"; }

// Releases the loaded project however the run ends, so the compile pass's renaming is
// always undone.
class LoadedProject {
 public:
  LoadedProject() = default;
  LoadedProject(const LoadedProject&) = delete;
  LoadedProject& operator=(const LoadedProject&) = delete;
  ~LoadedProject() {
    if (loaded_) ReleaseProject(data_);
  }
  void Load(const LoadRequest& request) {
    loaded_ = true;  // a failed load still holds state that release must undo
    LoadProject(data_, request);
  }
  ProjectData& Data() { return data_; }

 private:
  ProjectData data_;
  bool loaded_ = false;
};

// Runs after the load, so command-line values win over those in the project file; an output folder
// also switches off the default build folder.
void ApplyOverrides(const BuildSettings& settings, TProjectStruct& project) {
  if (!settings.outputFolder.empty()) {
    project.useDefaultBuildFolder = false;
    project.customBuildFolder = WithTrailingSeparator(settings.outputFolder);
  }
  // -1 is the parser's mark that no /b was given.
  if (settings.buildType != -1) project.buildType = settings.buildType;
  if (settings.newRevision) project.revisionCode = NewGuid();
}

}  // namespace

int RunFrontEnd(const std::vector<std::string>& args, std::ostream& out,
                const FrontEndOptions& options) {
  RestrictToFirstProcessor();
  ProcessFolders folders;
  folders.programFolder = options.programFolder;
  folders.tempFolder = options.tempFolder;
  folders.currentFolder = CurrentFolder();
  PrintBanner(out);

  BuildSettings settings = ParseCommandLine(args, folders.currentFolder);
  if (!settings.errorMessage.empty()) {
    for (const auto& line : UsageText(settings.errorMessage)) out << line << '\n';
    return kExitUsage;
  }

  LoadedProject project;
  try {
    // Added before the load, so the project is read with the patch variable set.
    if (settings.buildType == 3)
      AppendCompilerVariable(settings.compilerVariables, "BUILDMODE=PATCH");
    project.Load(LoadRequest{settings.projectPath, settings.compilerVariables, settings.language,
                             settings.password, folders.programFolder});
    // The monitor takes this folder as the build root for a saved project that uses the default
    // build folder.
    folders.projectFolder = ExtractFileDir(settings.projectPath);
    ApplyOverrides(settings, project.Data().settings);
  } catch (const std::exception& error) {
    out << kConsoleError << error.what() << '\n';
    return kExitLoadError;
  }

  // The project is loaded: from here on a failure is the build's, not the load's.
  try {
    PluginLists plugins;
    RegistryStore registry(options.registryPath.empty() ? RegistryStore::DefaultPath()
                                                        : options.registryPath);
    registry.Load();
    FillPluginLists(registry, plugins);

    MSIDBWrap_SetCommitConst(0);
    std::vector<std::string> buildLog;
    // Without an injected runner the run counts as succeeded, and nothing is built.
    const int result = options.runMonitor
                           ? options.runMonitor(project.Data(), plugins, folders, buildLog)
                           : kMonitorOk;
    // The log is printed only after the monitor returns; an exception thrown by the run skips it.
    for (const auto& line : buildLog) out << line << '\n';
    out.flush();
    return result == kMonitorOk ? kExitSucceeded : kExitBuildFailed;
  } catch (const std::exception& error) {
    out << kConsoleError << error.what() << '\n';
    return kExitBuildFailed;
  }
}

}  // namespace ziv
