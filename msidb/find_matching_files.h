// Gathering the source files of an Install Files pattern: a folder and a file mask,
// optionally through every sub-folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ziv {

struct FileSearchOptions {
  bool recurse = false;
  bool includeFolders = false;  // list the sub-folders themselves too
  // Never entered nor listed: the build folder, whose half-written files are no payload.
  std::string skippedFolder = {};
  // Asked before each folder; true ends the search with "Aborted by user".
  std::function<bool()> cancelled = {};
};

// Full paths (build-machine form) of the files that match the mask of pattern X in the
// folder of X, in the order the file system lists them; with recurse the matches of every
// sub-folder come first, each before the files of its parent. A pattern without a drive
// part is taken from the current folder; "." and ".." in its folder are resolved by name,
// as the authoring platform resolves full paths. Every folder is entered at most once,
// however many links lead to it, so link loops and link fans end. A sub-folder that
// cannot be read raises ziv::Error naming it.
std::vector<std::string> FindMatchingFiles(const std::string& pattern,
                                           const FileSearchOptions& options);

// The absolute, normalised build-machine form of a pattern (folder part resolved as
// above, mask kept).
std::string FullPatternPath(const std::string& pattern);

}  // namespace ziv
