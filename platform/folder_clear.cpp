#include "platform/folder_clear.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace ziv {

namespace {

// Every descent opens the child relative to its parent's descriptor with O_NOFOLLOW, so
// a link swapped in while we work cannot lead the deletion out of the folder.
constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::vector<std::string> EntryNames(int folderFd) {
  std::vector<std::string> names;
  const int listFd = dup(folderFd);
  if (listFd < 0) return names;
  DIR* dir = fdopendir(listFd);
  if (dir == nullptr) {
    close(listFd);
    return names;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

void ClearOpenFolder(int folderFd) {
  for (const std::string& name : EntryNames(folderFd)) {
    struct stat info {};
    if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // Our own sub-folder: make it listable and writable so it can be emptied. No call
      // here follows a link, even one swapped in after the check above.
      fchmodat(folderFd, name.c_str(), (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
      const int childFd = openat(folderFd, name.c_str(), kOpenFolderFlags);
      if (childFd >= 0) {
        ClearOpenFolder(childFd);
        close(childFd);
      }
      unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
    } else {
      // Unlinking needs no write permission on the entry itself; clearing the read-only
      // state matters only for a regular file (a link's mode is not its own to change).
      if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        fchmodat(folderFd, name.c_str(), (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
      }
      unlinkat(folderFd, name.c_str(), 0);
    }
  }
}

}  // namespace

bool ClearFolderContents(const std::string& folder) {
  if (folder.empty()) return false;
  // The folder itself is the caller's choice and may be reached through links.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  ClearOpenFolder(folderFd);
  close(folderFd);
  return true;
}

}  // namespace ziv
