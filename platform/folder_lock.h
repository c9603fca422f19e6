// An exclusive claim on a folder for the length of a build, so that two builds into the
// same place do not clear and overwrite each other's files. The claim is an advisory lock
// on the folder itself: nothing is left behind, and a build that dies releases it.
#pragma once

#include <string>

namespace ziv {

class FolderLock {
 public:
  enum class Outcome { kLocked, kHeldElsewhere, kUnsupported };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Tries once, without waiting. kUnsupported when the folder cannot be opened or its
  // file system keeps no locks; the caller then goes on unprotected, as before.
  Outcome TryLock(const std::string& folder);
  [[nodiscard]] bool Held() const { return descriptor_ >= 0; }
  void Release();

 private:
  int descriptor_ = -1;
};

}  // namespace ziv
