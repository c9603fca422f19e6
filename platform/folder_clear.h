// Emptying a folder that the build owns, without ever leaving it: links inside it are
// removed as links, never followed.
#pragma once

#include <string>

namespace ziv {

// Deletes everything inside folder, recursively; the folder itself stays. Read-only
// entries are made writable first. Failures to delete single entries are ignored (what
// matters is checked later by looking for the expected files); false when the folder
// itself could not be opened, which includes a folder that does not exist.
bool ClearFolderContents(const std::string& folder);

}  // namespace ziv
