// Payload file services: folder listing in the file system's own order, file sizes and
// a streaming copy that keeps the source's modification time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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

// The entries of a folder without "." and "..", in the order the file system returns
// them; a symbolic link counts as what it leads to. Everything that is not a folder is
// listed as a file, pipes, devices and dangling links too: a pattern that names one must
// fail by name, not lose it. A folder that does not exist gives no entries; one that
// exists but cannot be read (no permission, a path longer than the system allows, a
// read error) raises ziv::Error naming it, so no payload goes missing in silence.
std::vector<FolderEntry> ListFolder(const std::string& folder);
// "Cannot read folder \"<folder>\". <reason>"
std::string FolderReadErrorText(const std::string& folder, int errorCode);

// False when the folder cannot be reached.
bool GetFolderIdentity(const std::string& folder, FolderIdentity& identity);

// Raises ziv::Error with the file-open text when the file cannot be opened.
std::uint64_t FileSizeOf(const std::string& path);
// "Cannot open file \"<path>\". <reason>"
std::string FileOpenErrorText(const std::string& path, int errorCode);
// "Cannot write \"<path>\". <reason>"
std::string FileWriteErrorText(const std::string& path, int errorCode);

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

// A payload file opened once for everything the build takes from it: its size, its
// first bytes and its copy. Raises ziv::Error with the file-open text when the file
// cannot be opened or is a folder.
// The error of a source name that is a pipe, a socket or a device.
std::string NotAFileText(const std::string& path, std::string_view kind);

class PayloadSource {
 public:
  explicit PayloadSource(const std::string& path);
  // Without raising: error is 0 or the system's code, and only then may it be used.
  PayloadSource(const std::string& path, int& error);
  ~PayloadSource();
  PayloadSource(const PayloadSource&) = delete;
  PayloadSource& operator=(const PayloadSource&) = delete;

  [[nodiscard]] const std::string& Path() const { return path_; }
  // The size when the file was opened.
  [[nodiscard]] std::uint64_t Size() const { return size_; }
  // False when the file is shorter or cannot be read.
  [[nodiscard]] bool StartsWith(std::string_view bytes) const;
  // As CopyFileStreaming, from the start of the file.
  CopyOutcome CopyTo(const std::string& target, const std::function<bool()>& cancelled = {}) const;

 private:
  int Open();
  // A small file is read whole once, so its first bytes and its copy need no further
  // reads; null for larger files or when the file no longer has its opening size.
  const std::string* SmallContent() const;

  std::string path_;
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
  std::int64_t accessSeconds_ = 0, accessNanoseconds_ = 0;
  std::int64_t modifySeconds_ = 0, modifyNanoseconds_ = 0;
  std::uint64_t device_ = 0, inode_ = 0;
  mutable std::string content_;
  mutable bool contentRead_ = false;
  mutable bool contentWhole_ = false;
};

}  // namespace ziv
