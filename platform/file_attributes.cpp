/*
 * Maps stat results onto Windows-style attribute bits and back, checks for symbolic links with
 * lstat so that the link itself is examined, and creates unique temporary files through mkstemp.
 */
#include "platform/file_attributes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace ziv {

std::optional<uint16_t> GetFileAttributes(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  uint16_t attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= kAttributeDirectory;
  } else {
    // Anything that is not a folder gets the archive bit, including a device or pipe reached
    // through stat.
    attributes |= kAttributeArchive;
  }
  // Only the owner's write bit decides read-only; the group and other bits play no part here.
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kAttributeReadOnly;
  return attributes;
}

int SetFileAttributes(const std::string& path, uint16_t attributes) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  // Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
  mode_t mode = info.st_mode & 07777;
  if ((attributes & kAttributeReadOnly) != 0) {
    // Setting read-only clears write permission for everyone, while clearing read-only gives back
    // only the owner's write bit.
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  } else {
    mode |= S_IWUSR;
  }
  return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

EntryKind GetEntryKind(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return EntryKind::kMissing;
  return S_ISLNK(info.st_mode) ? EntryKind::kLink : EntryKind::kOther;
}

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, int& error) {
  std::string pattern = folder + prefix + "XXXXXX";
  // mkstemp rewrites the six X's in place, so it needs a writable copy that ends in NUL.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) {
    error = errno;
    return {};
  }
  ::close(fd);
  // Only the name is returned; the descriptor is already closed and the empty file stays in place
  // for the caller.
  error = 0;
  return std::string(buffer.data());
}

}  // namespace ziv
