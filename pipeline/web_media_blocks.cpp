/*
 * Finds and packs the web media blocks of a type 2 build. WebMediaBlockCandidates walks the
 * project's script media in order and drops empty, excluded and duplicate names. It resolves each
 * remaining name to its folder below the build folder's data folder, ignoring letter case, and
 * refuses names that would leave data, pass through a link, or give an archive that clashes with
 * the setup archive or with another block. PackWebMediaBlocks archives each candidate's folder
 * relative to data, moves the archive into the build folder, empties and removes the folder, and
 * logs each block.
 */
#include "pipeline/web_media_blocks.h"

#include <algorithm>

#include "pipeline/build_archive.h"
#include "pipeline/build_log.h"
#include "pipeline/build_session.h"
#include "platform/ascii_case.h"
#include "platform/error.h"
#include "platform/file_operations.h"
#include "platform/folder_clear.h"
#include "platform/paths.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr std::string_view kCompressingBlock = "Compressing web media block: ";
constexpr std::string_view kUnableToBuildBlock = "Unable to build web media block: ";
constexpr std::string_view kCompressedBlock = "Compressed web media block ";
constexpr std::string_view kFinishedBlocks = "Finished generating web media blocks";
constexpr const char* kBlockExtension = ".7zip";
constexpr const char* kSetupArchiveName = "sfx";
constexpr int kEmptyingPasses = 3;

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// Splits on either separator. An empty piece from a leading or doubled separator is kept so
// BlockFolderOnDisk can refuse it, while a trailing separator adds nothing; for example, "a//b/"
// gives a, "", b.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : path) {
    if (c == '\\' || c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string BadBlockName(const std::string& block, std::string_view reason) {
  return "The web media block \"" + block + "\" cannot be packed: " + std::string(reason);
}

// The block folder as it lies on disk: each name found in its parent ignoring letter
// case, so blocks written in other capitals than their folders are still found.
std::string BlockFolderOnDisk(const std::string& dataFolder, const std::string& block) {
  const std::vector<std::string> parts = Components(block);
  if (parts.empty()) throw Error(BadBlockName(block, "it has no name"));
  if (block.find_first_of("\"\r\n") != std::string::npos) {
    throw Error(BadBlockName(block, "its name holds a double quote or a line break"));
  }
  std::string folder = dataFolder;
  for (const std::string& part : parts) {
    // The block's folder is emptied and removed after packing: it must lie below "data".
    if (part.empty() || part == "." || part == "..") {
      throw Error(BadBlockName(block, "it must name a folder below the data folder"));
    }
    const std::string onDisk = FindNameIgnoringCase(folder, part);
    // A part not found on disk keeps the project's spelling, so the resulting folder does not
    // exist and the caller's DirectoryExists check skips the block.
    folder += (onDisk.empty() ? part : onDisk) + "/";
    // The folder is emptied after packing; through a link that would reach elsewhere.
    if (!onDisk.empty() && !IsRealFolder(folder)) {
      throw Error(BadBlockName(block, "its folder is a link"));
    }
  }
  return folder;
}

// Trailing separators are trimmed first so the base name is the last folder; for example,
// data/Disk1/ gives disk1.
std::string BlockName(const std::string& folder) {
  std::string trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  return LowerCase(ExtractBaseName(trimmed));
}

// Falls back to "data" as written when no entry of that name exists in any letter case.
std::string DataFolderOnDisk(const std::string& buildFolder) {
  const std::string name = FindNameIgnoringCase(buildFolder, "data");
  return buildFolder + (name.empty() ? "data" : name) + "/";
}

}  // namespace

std::vector<WebMediaBlock> WebMediaBlockCandidates(const BuildSession& session) {
  const std::string dataFolder = DataFolderOnDisk(session.deliverables.buildFolder);
  std::vector<WebMediaBlock> blocks;
  std::vector<std::string> seen;
  for (const std::string& block : session.project.scriptMedia) {
    if (block.empty() || session.walk.IsExcludedWebMediaBlock(block)) continue;
    // Duplicates are compared in host path form, lower case and with a trailing separator, so
    // names that differ only in case or in a final separator count once.
    const std::string key = LowerCase(WithTrailingSeparator(ToHostPath(block)));
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);

    const std::string folder = BlockFolderOnDisk(dataFolder, block);
    // A block whose folder does not exist is skipped silently, not reported.
    if (!DirectoryExists(folder)) continue;
    WebMediaBlock candidate{folder, BlockName(folder), BlockName(folder) + kBlockExtension};
    // The comparison uses the lower-cased last folder name, so SFX or Sfx is refused as well.
    if (candidate.name == kSetupArchiveName) {
      throw Error(BadBlockName(block, "its archive would replace the setup archive"));
    }
    // Blocks in different folders can share a last name, for example a/disk1 and b/Disk1. Both
    // would produce disk1.7zip in the build folder, so the later one is refused.
    for (const WebMediaBlock& earlier : blocks) {
      if (earlier.name == candidate.name) {
        throw Error(BadBlockName(block, "another block's archive has the same name"));
      }
    }
    blocks.push_back(std::move(candidate));
  }
  return blocks;
}

void PackWebMediaBlocks(BuildSession& session) {
  const std::string& buildFolder = session.deliverables.buildFolder;
  const std::string dataFolder = DataFolderOnDisk(buildFolder);
  for (const WebMediaBlock& block : WebMediaBlockCandidates(session)) {
    // Dropping the trailing separator makes ExtractFileDir give the block's parent, so the archive
    // is first written beside the block folder inside data.
    std::string besideFolder = block.folder;
    besideFolder.pop_back();
    const std::string archive = ExtractFileDir(besideFolder) + block.archiveName;
    // The mask covers everything in the block folder; the base folder is data, so paths inside the
    // archive start with the block's path below data.
    const std::string mask = block.folder + "*.*";
    const std::string prefix = std::string(kCompressingBlock) + block.name + "/";
    CreateBuildArchive(session, BuildArchiveRequest{
                                    .progressPrefix = prefix,
                                    .messageHead = kUnableToBuildBlock,
                                    .archivePath = archive,
                                    .password = session.archivePassword,
                                    .compressionLevel = session.compressionLevel,
                                    .folderMasks = std::span<const std::string>(&mask, 1),
                                    .files = {},
                                    // Unpacked into the setup's data folder, the block's
                                    // folder is there again.
                                    .baseFolder = dataFolder,
                                });
    // Replaces any file of the same name already in the build folder.
    RenameFileReplacing(archive, buildFolder + block.archiveName);
    for (int pass = 0; pass < kEmptyingPasses; ++pass) ClearFolderContents(block.folder);
    RemoveFolderTree(block.folder);
    AppendLogLine(session, std::string(kCompressedBlock) + block.name);
    // An abort takes effect only between blocks, after the current one is packed and its folder
    // removed; the finished line, the phase reset and AbortCheck still run.
    if (AbortRequested(session.state)) break;
  }
  AppendLogLine(session, kFinishedBlocks);
  SetPhase(session, BuildPhase::kNone);
  AbortCheck(session);
}

}  // namespace ziv
