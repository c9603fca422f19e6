/*
 * Holds an exclusive flock on the folder's own descriptor. The lock lasts exactly as long as that
 * descriptor, which moves between objects and is closed by Release, by the destructor or by a new
 * TryLock.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/paths.h"

namespace ziv {

FolderLock::~FolderLock() { Release(); }

FolderLock::FolderLock(FolderLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    Release();
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

FolderLock::Outcome FolderLock::TryLock(const std::string& folder) {
  // Any earlier claim is dropped first, so one object holds at most one folder.
  Release();
  const int fd = ::open(ToHostPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Outcome::kUnsupported;
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    // Only EWOULDBLOCK means another holder has the lock; any other failure is treated as a file
    // system that keeps no locks.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Outcome::kHeldElsewhere : Outcome::kUnsupported;
  }
  descriptor_ = fd;
  return Outcome::kLocked;
}

void FolderLock::Release() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);  // closing the last descriptor drops the lock
    descriptor_ = -1;
  }
}

}  // namespace ziv
