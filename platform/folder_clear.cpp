#include "platform/folder_clear.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace ziv {

namespace {

// Every descent opens the child relative to its parent's descriptor with O_NOFOLLOW, so
// a link swapped in while we work cannot lead the deletion out of the folder.
constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class Clearing {
 public:
  explicit Clearing(FolderClearResult& result) : result_(result) {}

  void ClearOpenFolder(int folderFd, const std::string& path) {
    int listError = 0;
    for (const std::string& name : EntryNames(folderFd, listError)) {
      ClearEntry(folderFd, path, name);
    }
    if (listError != 0) Note(path, listError);
  }

 private:
  static std::vector<std::string> EntryNames(int folderFd, int& error) {
    std::vector<std::string> names;
    const int listFd = dup(folderFd);
    if (listFd < 0) {
      error = errno;
      return names;
    }
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
      error = errno;
      close(listFd);
      return names;
    }
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    error = errno;
    closedir(dir);
    return names;
  }

  void Note(const std::string& path, int error) {
    if (result_.firstLeftOver.empty()) {
      result_.firstLeftOver = path;
      result_.errorCode = error;
    }
  }

  void ClearEntry(int folderFd, const std::string& folderPath, const std::string& name) {
    const std::string path = folderPath + name;
    struct stat info {};
    if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) Note(path, errno);  // gone meanwhile is what we wanted
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      // Our own sub-folder: make it listable and writable so it can be emptied. No call
      // here follows a link, even one swapped in after the check above.
      fchmodat(folderFd, name.c_str(), (info.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
      const int childFd = openat(folderFd, name.c_str(), kOpenFolderFlags);
      if (childFd >= 0) {
        ClearOpenFolder(childFd, path + "/");
        close(childFd);
      }
      Remove(folderFd, name, path, AT_REMOVEDIR);
    } else {
      // Unlinking needs no write permission on the entry itself; clearing the read-only
      // state matters only for a regular file (a link's mode is not its own to change).
      if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        fchmodat(folderFd, name.c_str(), (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
      }
      Remove(folderFd, name, path, 0);
    }
  }

  void Remove(int folderFd, const std::string& name, const std::string& path, int flags) {
    if (unlinkat(folderFd, name.c_str(), flags) != 0 && errno != ENOENT) Note(path, errno);
  }

  FolderClearResult& result_;
};

}  // namespace

FolderClearResult ClearFolderContents(const std::string& folder) {
  FolderClearResult result;
  if (folder.empty()) return result;
  // The folder itself is the caller's choice and may be reached through links.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return result;
  result.folderFound = true;
  Clearing(result).ClearOpenFolder(folderFd, WithTrailingSeparator(folder));
  close(folderFd);
  return result;
}

}  // namespace ziv
