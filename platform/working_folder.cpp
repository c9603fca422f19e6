/*
 * Creates a uniquely named folder with mkdtemp on construction and removes its whole tree on
 * destruction, so the folder lives as long as the object.
 */
#include "platform/working_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/error.h"
#include "platform/file_operations.h"
#include "platform/paths.h"

namespace ziv {

ScopedWorkingFolder::ScopedWorkingFolder(const std::string& parent) {
  std::string base = parent.empty() ? std::filesystem::temp_directory_path().string() : parent;
  std::string pattern = WithTrailingSeparator(ToHostPath(base)) + "ziveredu-build-XXXXXX";
  // mkdtemp rewrites the six X's in place, so the pattern itself becomes the folder's path.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw Error("Unable to create a working folder in \"" + base + "\". " + std::strerror(errno));
  }
  path_ = pattern + "/";
}

ScopedWorkingFolder::~ScopedWorkingFolder() { RemoveFolderTree(path_); }

}  // namespace ziv
