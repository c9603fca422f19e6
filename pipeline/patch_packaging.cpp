/*
 * Turns the session's patch package into a self-extracting patch executable. The upgraded setup's
 * launcher, engine library and runtime archive are copied from the Upgraded Package folder into
 * the build folder, and the work folders are removed unless they are kept. The session's setup
 * executable path is then redirected to the patch executable, so the SFX data and the join both
 * use the new name. The package and the launcher files are compressed into sfx.7zip and joined
 * behind the SFX stub. A final sweep, skipped for debug builds or a kept temporary folder, deletes
 * the other files in the executable's folder.
 */
#include "pipeline/patch_packaging.h"

#include <vector>

#include "pipeline/build_archive.h"
#include "pipeline/build_log.h"
#include "pipeline/build_session.h"
#include "pipeline/sfx_executable.h"
#include "platform/ascii_case.h"
#include "platform/file_copy.h"
#include "platform/file_operations.h"
#include "platform/paths.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr std::string_view kCompressingPatch = "Compressing patch: ";
constexpr std::string_view kUnableToBuildPatchFiles = "Unable to build patch files: ";
constexpr std::string_view kCompressedPatchFiles = "Compressed patch files";
constexpr std::string_view kPreparedSfxData = "Prepared SFX data";
constexpr std::string_view kCreatedSfxFile = "Created SFX file";
constexpr std::string_view kCleanedUpAfterPatch = "Cleaned up after patch";
constexpr const char* kUpgradedPackage = "Upgraded Package/";
constexpr const char* kBasePackage = "Base Package ";

// Lowers each character through LowerAscii, so the paths below compare without regard to ASCII
// case.
std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// The launcher files of the upgraded setup, beside the patch package.
void CollectLauncherFiles(const BuildSession& session) {
  const std::string& folder = session.deliverables.buildFolder;
  const std::string& setup = session.deliverables.setupExecutablePath;
  const std::string base = ExtractBaseName(setup);
  // The setup executable keeps its file name. The engine library and the runtime archive (the
  // setup's base name + ".res") are taken from the upgraded package's folder.
  CopyFileOverwriting(setup, folder + ExtractFileName(setup));
  CopyFileOverwriting(folder + kUpgradedPackage + "vel.dll", folder + "vel.dll");
  CopyFileOverwriting(folder + kUpgradedPackage + base + ".res", folder + base + ".res");
}

void RemoveWorkFolders(const BuildSession& session) {
  const std::string& folder = session.deliverables.buildFolder;
  RemoveFolderTree(folder + kUpgradedPackage);
  // Base package folders are numbered from 1 to the count of patch references; for example, two
  // references remove "Base Package 1/" and "Base Package 2/".
  for (int k = 1; k <= session.project.patchReferences.Count(); ++k) {
    RemoveFolderTree(folder + kBasePackage + std::to_string(k) + "/");
  }
}

}  // namespace

void PackagePatch(BuildSession& session) {
  Deliverables& out = session.deliverables;
  const TProjectStruct& settings = session.project.settings;
  CollectLauncherFiles(session);
  if (!settings.keepTemporaryFolder) RemoveWorkFolders(session);

  // For example, a patch package "out/fix.msp" gives the executable "out/fix.exe" and packs
  // "out/fix.res" and "out/vel.dll" beside it.
  const std::string packageFolder = ExtractFileDir(out.patchPackagePath);
  const std::string packageBase = ExtractBaseName(out.patchPackagePath);
  // This must be redirected before WriteSessionSfxConfiguration and JoinSfxExecutable run, since
  // both read this path.
  out.setupExecutablePath = packageFolder + packageBase + ".exe";
  const std::vector<std::string> files = {out.patchPackagePath, out.setupExecutablePath,
                                          packageFolder + packageBase + ".res",
                                          packageFolder + "vel.dll"};

  SetPhase(session, BuildPhase::kCompression);
  const std::string archive = out.buildFolder + "sfx.7zip";
  CreateBuildArchive(session, BuildArchiveRequest{
                                  .progressPrefix = kCompressingPatch,
                                  .messageHead = kUnableToBuildPatchFiles,
                                  .archivePath = archive,
                                  .password = session.archivePassword,
                                  .compressionLevel = session.compressionLevel,
                                  .folderMasks = {},
                                  .files = files,
                                  .baseFolder = {},
                              });
  AppendLogLine(session, kCompressedPatchFiles);
  SetPhase(session, BuildPhase::kNone);
  AbortCheck(session);

  WriteSessionSfxConfiguration(session);
  LogAndCheck(session, kPreparedSfxData);
  JoinSfxExecutable(session, archive, true);
  LogAndCheck(session, kCreatedSfxFile);

  // Folders survive the sweep. The executable is matched by its lower-cased full path, so it is
  // kept whatever the case of its listed name.
  if (!settings.debugBuild && !settings.keepTemporaryFolder) {
    const std::string executable = LowerCase(out.setupExecutablePath);
    const std::string folder = ExtractFileDir(out.setupExecutablePath);
    for (const LocalEntry& entry : ListLocalEntries(folder)) {
      if (entry.isFolder || LowerCase(folder + entry.name) == executable) continue;
      DeleteLocalFile(folder + entry.name);
    }
  }
  AppendLogLine(session, kCleanedUpAfterPatch);
}

}  // namespace ziv
