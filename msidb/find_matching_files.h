// Gathering the source files of an Install Files pattern: a folder and a file mask,
// optionally through every sub-folder.
#pragma once

#include <string>
#include <vector>

namespace ziv {

// Full paths (build-machine form) of the files that match the mask of pattern X in the
// folder of X, in the order the file system lists them; with recurse the matches of every
// sub-folder come first, each before the files of its parent. With includeFolders the
// sub-folders themselves are listed too. A pattern without a drive part is taken from the
// current folder; "." and ".." in its folder are resolved by name, as the authoring
// platform resolves full paths. A folder reached again through a symbolic link below
// itself is not entered twice.
std::vector<std::string> FindMatchingFiles(const std::string& pattern, bool recurse,
                                           bool includeFolders);

// The absolute, normalised build-machine form of a pattern (folder part resolved as
// above, mask kept).
std::string FullPatternPath(const std::string& pattern);

}  // namespace ziv
