/*
 * Gathers the files of the runtime support archive and packs them, stored and without a password,
 * into runtime.7zip in the build folder; the archive is then renamed to its place beside the
 * setup. CollectSupportFiles has side effects: it refreshes the "shared." translation copies in
 * the project folder and copies setup.bmp into the build folder. BuildRuntimeArchive must run
 * before PlaceRuntimeArchive, and the plug-in run-time files must already be in the session's
 * list.
 */
#include "pipeline/runtime_archive.h"

#include "pipeline/build_archive.h"
#include "pipeline/build_session.h"
#include "pipeline/translation_files.h"
#include "platform/ascii_case.h"
#include "platform/file_copy.h"
#include "platform/file_operations.h"
#include "platform/paths.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr std::string_view kStoringSupportFiles = "Storing support files: ";
constexpr std::string_view kUnableToBuildRuntimeFiles = "Unable to build runtime files: ";
constexpr const char* kRuntimeArchive = "runtime.7zip";
constexpr const char* kEmptyPlaceholder = "vel.tmp";
constexpr const char* kSharedPrefix = "shared.";
constexpr const char* kSetupIcon = "setup.ico";
constexpr const char* kSetupBitmap = "setup.bmp";
constexpr const char* kStoredLevel = "0";

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

}  // namespace

std::vector<std::string> CollectSupportFiles(BuildSession& session) {
  const ProjectData& project = session.project;
  const std::string& projectFolder = session.folders.projectFolder;
  std::vector<std::string> files;
  for (const std::string& entry : project.dialogFiles) {
    files.push_back(projectFolder + ToHostPath(entry));
  }
  for (const std::string& entry : project.supportFiles) {
    // Translation entries are added here as their "shared." copy; the second loop below also adds
    // them under their own name.
    if (!entry.starts_with(kTranslationPrefix)) continue;
    const std::string shared = projectFolder + kSharedPrefix + entry;
    // Read-only is cleared first, so that an older shared copy can be overwritten.
    ClearReadOnly(shared);
    const std::string translation = FindTranslationFile(session.folders.programFolder, entry);
    if (!translation.empty()) CopyFileOverwriting(translation, shared);
    // A shared copy left from an earlier build is still packed when no translation is found now.
    if (FileExists(shared)) files.push_back(shared);
  }
  for (const std::string& entry : project.supportFiles) {
    const std::string lower = LowerCase(entry);
    // setup.ico is left out of the archive.
    if (lower == kSetupIcon) continue;
    if (lower == kSetupBitmap) {
      // The setup looks for the lower-case name beside it; the project folder holds the
      // file under the name the list gives.
      CopyFileOverwriting(projectFolder + ToHostPath(entry),
                          session.deliverables.buildFolder + kSetupBitmap);
      continue;
    }
    files.push_back(projectFolder + ToHostPath(entry));
  }
  files.insert(files.end(), session.plugInRuntimeFiles.begin(), session.plugInRuntimeFiles.end());
  return files;
}

void BuildRuntimeArchive(BuildSession& session) {
  std::vector<std::string> files = CollectSupportFiles(session);
  if (files.empty()) {
    // The archive library needs one file at least. The empty placeholder is made among
    // this build's working copies, so a file of that name in the project stays untouched.
    const std::string placeholder = session.workingFolder + kEmptyPlaceholder;
    CreateEmptyFile(placeholder);
    files.push_back(placeholder);
  }
  const BuildArchiveRequest request{
      .progressPrefix = kStoringSupportFiles,
      .messageHead = kUnableToBuildRuntimeFiles,
      .archivePath = session.deliverables.buildFolder + kRuntimeArchive,
      .password = {},
      .compressionLevel = kStoredLevel,
      .folderMasks = {},
      .files = files,
      .baseFolder = {},
  };
  CreateBuildArchive(session, request);
}

void PlaceRuntimeArchive(BuildSession& session) {
  const std::string& folder = session.deliverables.buildFolder;
  const std::string archive = folder + kRuntimeArchive;
  const std::string besideSetup =
      folder + ExtractBaseName(session.deliverables.setupExecutablePath) + ".res";
  // Only build type kUnnamed uses the fixed name vel.res. A debug build of that type also keeps a
  // copy under the setup's base name, so "setup.exe" gives "setup.res".
  if (session.buildType != BuildType::kUnnamed) {
    RenameFileReplacing(archive, besideSetup);
    return;
  }
  RenameFileReplacing(archive, folder + "vel.res");
  if (session.project.settings.debugBuild) CopyFileOverwriting(folder + "vel.res", besideSetup);
}

}  // namespace ziv
