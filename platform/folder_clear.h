// Emptying a folder that the build owns, without ever leaving it: links inside it are
// removed as links, never followed.
#pragma once

#include <string>

namespace ziv {

struct FolderClearResult {
  bool folderFound = false;  // false: the folder does not exist or cannot be opened
  // The first entry that could not be removed (full path) and the system's code; empty
  // when everything went.
  std::string firstLeftOver;
  int errorCode = 0;
  [[nodiscard]] bool Cleared() const { return folderFound && firstLeftOver.empty(); }
};

// Deletes everything inside folder, recursively; the folder itself stays. Read-only
// entries are made writable first. The clearing goes on past an entry that cannot be
// removed, and the result names the first such entry.
FolderClearResult ClearFolderContents(const std::string& folder);

}  // namespace ziv
