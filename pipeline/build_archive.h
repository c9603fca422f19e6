// One archive creation inside a build: a new group of progress lines under its prefix,
// the archive library driven with the build's progress callback (so cancel reaches it),
// then the compression result check. The archive stages of the build go through here.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace ziv {

class BuildSession;

struct BuildArchiveRequest {
  std::string_view progressPrefix;  // e.g. "Compressing install: "
  std::string_view messageHead;     // e.g. "Unable to build setup files: "
  std::string archivePath;
  std::string password;          // empty: no encryption
  std::string compressionLevel;  // "0".."4"
  std::span<const std::string> folderMasks;
  std::span<const std::string> files;
  // Empty: mask items are stored relative to their mask's folder; else relative to this
  // folder, so the archive unpacks into its layout.
  std::string baseFolder;
};

// Raises messageHead + reason when the archive does not exist afterwards.
void CreateBuildArchive(BuildSession& session, const BuildArchiveRequest& request);

}  // namespace ziv
