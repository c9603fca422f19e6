/*
 * Runs the stages of one build in a fixed order on the build thread, handing each the session.
 * RunBuildSequence checks the product settings, opens a working folder, clears and recreates the
 * build folder, packs plug-in run-time files, compiles the database, merges modules and assembles
 * the setup executable. The build type then chooses the database copy below data, single-file
 * packaging, the autorun file and the patch flow, and signing comes last when enabled. Paths go
 * into the session's deliverables, where later stages read them.
 */
#include "pipeline/build_sequence.h"

#include <string_view>

#include "msidb/product_settings_check.h"
#include "pipeline/build_folder_guard.h"
#include "pipeline/build_log.h"
#include "pipeline/autorun_file.h"
#include "pipeline/build_session.h"
#include "pipeline/code_signing.h"
#include "pipeline/engine_library.h"
#include "pipeline/plugin_runtime_files.h"
#include "pipeline/patch_packaging.h"
#include "pipeline/patch_stage.h"
#include "pipeline/replaceable_stages.h"
#include "pipeline/runtime_archive.h"
#include "pipeline/setup_executable.h"
#include "pipeline/setup_stub.h"
#include "pipeline/single_file_layout.h"
#include "platform/error.h"
#include "msidb/payload_storage.h"
#include "platform/payload_files.h"
#include "platform/paths.h"
#include "platform/working_folder.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr std::string_view kClearedOutputFolder = "Cleared output folder ";
constexpr std::string_view kUpgradedPackageFolder = "Upgraded Package/";
constexpr std::string_view kUnableToMerge =
    "Unable to merge Windows Installer database with module ";
constexpr std::string_view kMergedModule = "Merged Windows Installer database with module ";
constexpr std::string_view kBeginningPatch = "Beginning processing for patch ";
constexpr std::string_view kBuiltInstallationExecutable = "Built installation executable";
constexpr std::string_view kInjectedDefaultLanguage = "Injected default setup language";
constexpr std::string_view kInjectedRuntimeFiles = "Injected runtime files";

// The folder above the last one of a folder path ending in a separator.
std::string ParentFolder(const std::string& folder) {
  std::string trimmed = folder;
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
  return ExtractFileDir(trimmed);
}

void PrepareBuildFolder(BuildSession& session) {
  std::string& buildFolder = session.deliverables.buildFolder;
  // Runs before the clear, so a folder holding the project or its inputs raises with nothing
  // deleted.
  CheckBuildFolderHoldsNoSources(session);
  ClearBuildFolder(buildFolder);
  AppendLogLine(session, std::string(kClearedOutputFolder) + buildFolder);
  // A patch build clears the whole folder but builds its package in this sub-folder;
  // EnterPatchFolder later moves back to the parent.
  if (session.buildType == BuildType::kPatch) buildFolder += kUpgradedPackageFolder;
  // The monitor leaves the build type's sub-folders to the build.
  if (!ForceDirectories(buildFolder)) throw Error(std::string(kUnableToCreateBuildFolder));
  AbortCheck(session);
}

void MergeModules(BuildSession& session, ReplaceableStages& stages) {
  const std::string& database = session.deliverables.installerDatabasePath;
  const std::string extractionFolder =
      ExtractFileDir(database) +
      (session.buildType == BuildType::kWebExe ? "data/MERGEMOD/" : "data/");
  for (const std::string& module : session.project.mergeModules) {
    const std::string moduleName = ExtractBaseName(module);
    if (!stages.MergeModule(session, ResolveAgainst(session.folders.projectFolder, module),
                            extractionFolder)) {
      // The first module that cannot be merged ends the build; the message names only its base
      // name.
      throw Error(std::string(kUnableToMerge) + moduleName);
    }
    AppendLogLine(session, std::string(kMergedModule) + moduleName);
    AbortCheck(session);
  }
}

// The uncompressed image beside the database carries a copy of it; a copy cut short by
// a full disk would be delivered as a corrupt database.
void CopyDatabaseBelowData(BuildSession& session) {
  const std::string& database = session.deliverables.installerDatabasePath;
  const std::string target = session.deliverables.buildFolder + "data/" + ExtractFileName(database);
  ForceDirectories(ExtractFileDir(target));  // a failure shows in the copy's own
  const CopyOutcome copied = CopyFileStreaming(database, target);
  if (copied.Copied()) return;
  // An unreadable database raises as an open error; any other failure logs the write error code,
  // when there is one, before raising the copy error.
  if (copied.status == CopyOutcome::Status::kSourceUnreadable) {
    throw Error(FileOpenErrorText(database, copied.errorCode));
  }
  if (copied.errorCode != 0) AppendLogLine(session, FileWriteErrorText(target, copied.errorCode));
  throw Error(UnableToCopyText(target));
}

// The patch flow works from the patch folder, on the package built in its sub-folder.
void EnterPatchFolder(BuildSession& session) {
  Deliverables& out = session.deliverables;
  SetPhase(session, BuildPhase::kDecompression);
  const std::string parent = ParentFolder(out.buildFolder);
  // The patch package is named after the database's base name with .msp and sits in the parent of
  // the package's sub-folder.
  out.patchPackagePath = parent + ExtractBaseName(out.installerDatabasePath) + ".msp";
  AppendLogLine(session, std::string(kBeginningPatch) + out.patchPackagePath);
  // From here on, the build folder is the patch folder for the stages that follow.
  out.buildFolder = parent;
}

void AssembleSetupExecutable(BuildSession& session) {
  Deliverables& out = session.deliverables;
  // Set before the executable is written; signing reads the executable's path from the
  // deliverables.
  out.setupExecutablePath = out.buildFolder + SetupExecutableName(session.project);
  WriteSetupExecutable(session, PrepareSetupStub(session));
  LogAndCheck(session, kBuiltInstallationExecutable);
  PlaceEngineLibrary(session);
  LogAndCheck(session, kInjectedDefaultLanguage);
  BuildRuntimeArchive(session);
  PlaceRuntimeArchive(session);
  LogAndCheck(session, kInjectedRuntimeFiles);
}

}  // namespace

std::string InstallerDatabaseName(const ProjectData& project) {
  if (!project.settings.outputBaseName.empty()) return project.settings.outputBaseName + ".msi";
  const std::string projectBase = ExtractBaseName(project.projectFilePath);
  if (!projectBase.empty()) return projectBase + ".msi";
  return "untitled.msi";
}

void RunBuildSequence(BuildSession& session, ReplaceableStages& stages) {
  const TProjectStruct& settings = session.project.settings;
  const BuildType type = session.buildType;
  Deliverables& out = session.deliverables;
  // A stored password is ignored unless the project encrypts.
  session.archivePassword = settings.encrypt ? settings.password : std::string();

  // Before anything is cleared: a product Windows Installer would refuse is not built.
  CheckProductSettings(settings);
  // The working copies of this build, apart from any other build's; gone when it ends.
  const ScopedWorkingFolder workingFolder(session.folders.tempFolder);
  session.workingFolder = workingFolder.Path();
  PrepareBuildFolder(session);
  PackPlugInRuntimeFiles(session);

  // Built after the folder is prepared, so a patch build's database lands in the Upgraded Package
  // sub-folder.
  out.installerDatabasePath = out.buildFolder + InstallerDatabaseName(session.project);
  stages.CompileDatabase(session, type == BuildType::kWebExe);
  MergeModules(session, stages);
  AssembleSetupExecutable(session);

  if (type == BuildType::kFolderLayout || type == BuildType::kSingleExe ||
      type == BuildType::kPatch) {
    CopyDatabaseBelowData(session);
  }

  // Debug builds skip single-file packaging and leave the build folder's contents as they are.
  if ((type == BuildType::kSingleExe || type == BuildType::kWebExe) && !settings.debugBuild) {
    PackageSingleFile(session);
  }
  if (type == BuildType::kFolderLayout) WriteAutorunFile(session);
  if (type == BuildType::kPatch) {
    // The folder change must come before the patch stage and packaging, which work from the patch
    // folder.
    EnterPatchFolder(session);
    RunPatchStage(session);
    PackagePatch(session);
  }
  // Signing runs last, so no later stage changes the signed executable.
  if (settings.codeSigning) SignSetupExecutable(session);
}

}  // namespace ziv
