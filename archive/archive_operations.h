// Create, extract and list 7z archives through the archive library. None of these raise:
// a failure is a false result with the error text to log.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace ziv {

// Current item, bytes done, bytes in total; answer false to cancel the operation.
using ArchiveProgress = std::function<bool(const std::string& item, int64_t done, int64_t total)>;

struct ArchiveResult {
  bool success = false;
  std::string errorText;  // empty on success
};

struct ArchiveListResult {
  bool success = false;
  std::vector<std::string> items;  // item paths in archive order, '/'-separated
  std::string errorText;
};

// Folder masks ("<folder>\*.*") are taken recursively and their items stored relative to
// the folder; files are stored under their names. The first "*.*" of every entry is
// passed as "*". An empty password means no encryption, an empty progress always goes on.
// With a base folder, masks below it keep their folder's path from the base in the
// items' names, so that the archive unpacks into the base folder's layout.
ArchiveResult ArchiveCreate(const std::string& archivePath, const std::string& password,
                            const std::string& switches, const ArchiveProgress& progress,
                            std::span<const std::string> folderMasks,
                            std::span<const std::string> files, const std::string& baseFolder = {});

// Extracts the named items, or every item of the archive when names is empty, keeping
// folder names. unattendedOverwrite replaces existing files (else they are kept);
// discardBrokenFiles removes files whose data failed its check.
ArchiveResult ArchiveExtract(const std::string& archivePath, const std::string& password,
                             const std::string& targetFolder, std::span<const std::string> names,
                             bool unattendedOverwrite, bool discardBrokenFiles,
                             const ArchiveProgress& progress);

ArchiveListResult ArchiveList(const std::string& archivePath, const std::string& password);

}  // namespace ziv
