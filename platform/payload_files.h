// Payload file services: folder listing in the file system's own order, file sizes and
// a streaming copy that keeps the source's modification time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ziv {

struct FolderEntry {
  std::string name;
  bool isFolder = false;
};

// Identifies a folder independently of the path that reached it, so a walk through
// symbolic links can notice that it went round in a circle.
struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};

// Regular files and folders of a folder (symbolic links followed), without "." and
// "..", in the order the file system returns them. Anything else (pipes, devices,
// dangling links) is left out: it cannot be installed. A folder that cannot be read
// gives no entries.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// False when the folder cannot be reached.
bool GetFolderIdentity(const std::string& folder, FolderIdentity& identity);

// Raises ziv::Error with the file-open text when the file cannot be opened.
std::uint64_t FileSizeOf(const std::string& path);
// "Cannot open file \"<path>\". <reason>"
std::string FileOpenErrorText(const std::string& path, int errorCode);

struct CopyOutcome {
  enum class Status { kCopied, kSourceUnreadable, kTargetFailed, kCancelled };
  Status status = Status::kCopied;
  int errorCode = 0;  // the system's code for the two failures
  [[nodiscard]] bool Copied() const { return status == Status::kCopied; }
};

// Streams source to target (replacing it) without reading the whole file into memory,
// and gives the target the source's modification time. cancelled, when given, is asked
// between chunks of large files. Whatever goes wrong, no partial target is left behind.
CopyOutcome CopyFileStreaming(const std::string& source, const std::string& target,
                              const std::function<bool()>& cancelled = {});

}  // namespace ziv
