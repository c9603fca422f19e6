#include "pipeline/build_thread.h"

#include <exception>
#include <string_view>

#include "pipeline/build_log.h"
#include "pipeline/build_stages.h"
#include "pipeline/build_state.h"
#include "pipeline/main_thread_calls.h"
#include "platform/error.h"
#include "platform/file_copy.h"
#include "platform/folder_clear.h"
#include "platform/paths.h"
#include "project/process_folders.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr std::string_view kClearedOutputFolder = "Cleared output folder ";
constexpr std::string_view kUpgradedPackageFolder = "Upgraded Package/";
constexpr std::string_view kUnableToMerge =
    "Unable to merge Windows Installer database with module ";
constexpr std::string_view kMergedModule = "Merged Windows Installer database with module ";
constexpr std::string_view kBeginningPatch = "Beginning processing for patch ";

constexpr int kBuildFolderLayout = 0;
constexpr int kBuildSingleExe = 1;
constexpr int kBuildWebExe = 2;
constexpr int kBuildPatch = 3;

// The folder above the last one of a folder path ending in a separator.
std::string ParentFolder(const std::string& folder) {
  std::string trimmed = folder;
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
  return ExtractFileDir(trimmed);
}

void LogBuildError(const std::string& message) {
  try {
    AppendLogLine(std::string(kErrorDuringBuildPrefix) + message);
  } catch (...) {
    // The line could not be handed over; setting finished still ends the build.
  }
}

}  // namespace

std::string InstallerDatabaseName(const ProjectData& project) {
  if (!project.settings.outputBaseName.empty()) return project.settings.outputBaseName + ".msi";
  const std::string projectBase = ExtractBaseName(project.projectFilePath);
  if (!projectBase.empty()) return projectBase + ".msi";
  return "untitled.msi";
}

TBuildThread::TBuildThread(ProjectData& project, const PluginLists* plugIns,
                           BuildStages& stages)
    : project_(project), plugIns_(plugIns), stages_(stages) {}

TBuildThread::~TBuildThread() { Join(); }

void TBuildThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TBuildThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void TBuildThread::Execute() {
  BuildState& state = SharedBuildState();
  BuildContext context{project_, plugIns_, state.buildType, state.compressionLevel, {}, {}};
  bool poolCreated = false;
  try {
    RunOnMainThread([this] { stages_.CreatePatchPool(); });
    poolCreated = true;
    RunStages(context);
    state.succeeded.store(true, std::memory_order_release);
  } catch (const std::exception& error) {
    LogBuildError(error.what());
  } catch (...) {
    // Whatever a stage throws, the build must still end and say so.
    LogBuildError("Unknown error");
  }
  if (poolCreated) {
    try {
      RunOnMainThread([this] { stages_.FreePatchPool(); });
    } catch (...) {
      // Releasing the pool must not keep the build from finishing.
    }
  }
  // Last: after this the monitor may end, and nothing may be handed over any more.
  state.finished.store(true, std::memory_order_release);
}

void TBuildThread::RunStages(BuildContext& context) {
  BuildState& state = SharedBuildState();
  const TProjectStruct& settings = project_.settings;
  const int buildType = context.buildType;
  const std::string& projectFolder = Folders().projectFolder;

  context.archivePassword = settings.encrypt ? settings.password : std::string();

  ClearFolderContents(state.buildFolder);
  AppendLogLine(std::string(kClearedOutputFolder) + state.buildFolder);

  if (buildType == kBuildPatch) state.buildFolder += kUpgradedPackageFolder;
  // The monitor leaves the build type's sub-folders to the build.
  if (!ForceDirectories(state.buildFolder)) throw Error(std::string(kUnableToCreateBuildFolder));
  AbortCheck();

  PackPlugInRuntimeFiles(context);

  state.installerDatabasePath = state.buildFolder + InstallerDatabaseName(project_);
  const std::string& database = state.installerDatabasePath;
  stages_.CompileDatabase(context, database, buildType == kBuildWebExe);

  for (const std::string& module : project_.mergeModules) {
    const std::string extractionFolder =
        ExtractFileDir(database) + (buildType == kBuildWebExe ? "data/MERGEMOD/" : "data/");
    const std::string moduleName = ExtractBaseName(module);
    if (!stages_.MergeModule(database, ResolveAgainst(projectFolder, module), extractionFolder)) {
      throw Error(std::string(kUnableToMerge) + moduleName);
    }
    AppendLogLine(std::string(kMergedModule) + moduleName);
    AbortCheck();
  }

  stages_.SetupExecutable(context);
  stages_.EngineLibrary(context);
  stages_.RuntimeArchive(context);

  if (buildType == kBuildFolderLayout || buildType == kBuildSingleExe ||
      buildType == kBuildPatch) {
    // A missing database shows up in the later checks; the copy's result is not needed.
    CopyFileOverwriting(database, state.buildFolder + "data/" + ExtractFileName(database));
  }

  if ((buildType == kBuildSingleExe || buildType == kBuildWebExe) && !settings.debugBuild) {
    stages_.SinglePackaging(context);
  }

  if (buildType == kBuildFolderLayout) stages_.Autorun(context);

  if (buildType == kBuildPatch) {
    SetPhase(BuildPhase::kDecompression);
    const std::string parent = ParentFolder(state.buildFolder);
    state.patchPackagePath = parent + ExtractBaseName(database) + ".msp";
    AppendLogLine(std::string(kBeginningPatch) + state.patchPackagePath);
    state.buildFolder = parent;
    stages_.PatchFlow(context);
  }

  if (settings.codeSigning) stages_.Sign(context);
}

void TBuildThread::PackPlugInRuntimeFiles(BuildContext& context) {
  const std::string& projectFolder = Folders().projectFolder;
  for (const std::string& command : project_.scriptCommands) {
    const std::optional<PlugInRuntime> plugIn = stages_.LookUpPlugIn(project_, plugIns_, command);
    if (!plugIn) continue;
    const std::string source = ExtractFileDir(ToHostPath(plugIn->libraryPath)) +
                               ToHostPath(plugIn->runtimeFileName);
    // The name comes from the registration; only its file name part may decide where
    // the copy lands, so it stays inside the project folder. The setup takes the file
    // from the support archive, where a missing one shows.
    CopyFileOverwriting(source, projectFolder + ExtractFileName(plugIn->runtimeFileName));
    context.plugInFiles.push_back(source);
  }
}

}  // namespace ziv
