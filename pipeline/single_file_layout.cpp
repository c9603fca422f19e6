/*
 * Packs the build folder into sfx.7zip, turns it into a single-file setup executable and then
 * clears the build folder. GatherInstall chooses what goes in: each top-level file, and each
 * subfolder as a mask. Web builds instead take only the OFFLINE and MERGEMOD data folders as
 * masks. After compression, web builds pack their media blocks, the SFX data is written and the
 * pieces are joined. CleanUpBuildFolder then removes everything except the executable and, for web
 * builds, the other .7zip files.
 */
#include "pipeline/single_file_layout.h"

#include <algorithm>

#include "pipeline/build_archive.h"
#include "pipeline/build_log.h"
#include "pipeline/build_session.h"
#include "pipeline/setup_executable.h"
#include "pipeline/sfx_executable.h"
#include "pipeline/web_media_blocks.h"
#include "platform/ascii_case.h"
#include "platform/file_operations.h"
#include "platform/paths.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr std::string_view kCompressingInstall = "Compressing install: ";
constexpr std::string_view kUnableToBuildSetupFiles = "Unable to build setup files: ";
constexpr std::string_view kCompressedSetupFiles = "Compressed setup files";
constexpr std::string_view kPreparedSfxData = "Prepared SFX data";
constexpr std::string_view kCreatedSfxFile = "Created SFX file";
constexpr std::string_view kCleanedUp = "Cleaned up";
constexpr const char* kSetupArchive = "sfx.7zip";
constexpr const char* kAllFiles = "*.*";

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

}  // namespace

GatheredInstall GatherInstall(const BuildSession& session) {
  const std::string& folder = session.deliverables.buildFolder;
  const bool web = session.buildType == BuildType::kWebExe;
  GatheredInstall gathered;
  for (const LocalEntry& entry : ListLocalEntries(folder)) {
    if (!entry.isFolder) {
      gathered.files.push_back(folder + entry.name);
    } else if (!web) {
      gathered.folderMasks.push_back(folder + entry.name + "/" + kAllFiles);
    }
  }
  if (web) {
    // Each of these two subfolders is packed only when it exists.
    for (const char* kept : {"data/OFFLINE/", "data/MERGEMOD/"}) {
      if (DirectoryExists(folder + kept)) gathered.folderMasks.push_back(folder + kept + kAllFiles);
    }
  }
  return gathered;
}

void CleanUpBuildFolder(const BuildSession& session) {
  const std::string& folder = session.deliverables.buildFolder;
  const std::string executable = LowerCase(session.deliverables.setupExecutablePath);
  const std::string setupArchive = LowerCase(folder + kSetupArchive);
  const bool web = session.buildType == BuildType::kWebExe;
  std::vector<LocalEntry> entries = ListLocalEntries(folder);
  // Folders are moved ahead of files, keeping their listing order within each group, so trees are
  // removed before files are deleted.
  std::stable_partition(entries.begin(), entries.end(),
                        [](const LocalEntry& entry) { return entry.isFolder; });
  for (const LocalEntry& entry : entries) {
    const std::string path = folder + entry.name;
    const std::string lower = LowerCase(path);
    // Paths are compared lower-cased, so the executable is kept whatever the case of its listed
    // name.
    if (lower == executable) continue;
    if (entry.isFolder) {
      RemoveFolderTree(path);
      continue;
    }
    // Web builds keep their other archives: a "media.7zip" stays, while "sfx.7zip" is deleted.
    if (web && lower.ends_with(".7zip") && lower != setupArchive) continue;
    DeleteLocalFile(path);
  }
}

void PackageSingleFile(BuildSession& session) {
  const std::string& folder = session.deliverables.buildFolder;
  SetPhase(session, BuildPhase::kCompression);
  const GatheredInstall gathered = GatherInstall(session);
  const std::string archive = folder + kSetupArchive;
  CreateBuildArchive(session, BuildArchiveRequest{
                                  .progressPrefix = kCompressingInstall,
                                  .messageHead = kUnableToBuildSetupFiles,
                                  .archivePath = archive,
                                  .password = session.archivePassword,
                                  .compressionLevel = session.compressionLevel,
                                  .folderMasks = gathered.folderMasks,
                                  .files = gathered.files,
                                  // Unpacked, the archive is the build folder again.
                                  .baseFolder = folder,
                              });
  LogAndCheck(session, kCompressedSetupFiles);
  // Media blocks are packed only after the setup archive has been made.
  if (session.buildType == BuildType::kWebExe) PackWebMediaBlocks(session);
  WriteSessionSfxConfiguration(session);
  LogAndCheck(session, kPreparedSfxData);
  // With NOEXE=TRUE the executable holds the archive alone, without the stub or sfx.txt.
  JoinSfxExecutable(session, archive, !NoExeRequested(session.project.settings));
  LogAndCheck(session, kCreatedSfxFile);
  CleanUpBuildFolder(session);
  LogAndCheck(session, kCleanedUp);
}

}  // namespace ziv
