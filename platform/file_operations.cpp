/*
 * Single-entry file operations on paths first converted to host form, looking at entries with
 * lstat or fstatat so that links are not followed. Listing opens the folder once and stats each
 * name relative to that descriptor. Deleting a file first gives it back its write bit. Removing a
 * tree hands the contents to ClearFolderContents and then calls rmdir.
 */
#include "platform/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/ascii_case.h"
#include "platform/folder_clear.h"
#include "platform/paths.h"

namespace ziv {

namespace {

std::string WithoutTrailingSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

}  // namespace

std::vector<LocalEntry> ListLocalEntries(const std::string& folder) {
  std::vector<LocalEntry> entries;
  const int folderFd = ::open(ToHostPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return entries;
  DIR* dir = ::fdopendir(folderFd);
  if (dir == nullptr) {
    ::close(folderFd);
    return entries;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    // An entry that vanishes between readdir and fstatat is skipped; AT_SYMLINK_NOFOLLOW makes a
    // link to a folder count as a non-folder.
    if (::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    entries.push_back({name, S_ISDIR(info.st_mode)});
  }
  ::closedir(dir);
  return entries;
}

bool IsRealFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(WithoutTrailingSeparator(ToHostPath(path)).c_str(), &info) == 0 &&
         S_ISDIR(info.st_mode);
}

bool DeleteLocalFile(const std::string& path) {
  const std::string host = ToHostPath(path);
  ClearReadOnly(host);
  return ::unlink(host.c_str()) == 0;
}

bool RemoveFolderTree(const std::string& folder) {
  const std::string host = WithoutTrailingSeparator(ToHostPath(folder));
  struct stat info {};
  // A path that is not there already counts as removed.
  if (::lstat(host.c_str(), &info) != 0) return true;
  // A link or file in the folder's place is unlinked itself and never followed.
  if (!S_ISDIR(info.st_mode)) return ::unlink(host.c_str()) == 0;
  ClearFolderContents(host);
  // rmdir fails when the clearing left anything behind, and that failure is what makes the result
  // false.
  return ::rmdir(host.c_str()) == 0;
}

void ClearReadOnly(const std::string& path) {
  const std::string host = ToHostPath(path);
  struct stat info {};
  if (::lstat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  // Only a regular file without the owner's write bit is changed, and all its other mode bits are
  // kept.
  if ((info.st_mode & S_IWUSR) == 0) ::chmod(host.c_str(), (info.st_mode & 07777) | S_IWUSR);
}

bool CreateEmptyFile(const std::string& path) {
  const int fd = ::open(ToHostPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  return ::close(fd) == 0;
}

bool RenameFileReplacing(const std::string& from, const std::string& to) {
  return std::rename(ToHostPath(from).c_str(), ToHostPath(to).c_str()) == 0;
}

std::string FindNameIgnoringCase(const std::string& folder, const std::string& name) {
  struct stat info {};
  // An exact match found by lstat wins without listing the folder. Asking for "Setup.INI" when
  // only "setup.ini" exists falls through to the listing and returns "setup.ini".
  if (::lstat((WithTrailingSeparator(ToHostPath(folder)) + name).c_str(), &info) == 0) return name;
  for (const LocalEntry& entry : ListLocalEntries(folder)) {
    if (SameTextIgnoreCase(entry.name, name)) return entry.name;
  }
  return {};
}

}  // namespace ziv
