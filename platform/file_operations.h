// Single-entry file operations of the build stages: never following a link out of the
// folder being worked on, creating empty files, renames, and a folder tree's removal.
#pragma once

#include <string>
#include <vector>

namespace ziv {

// An entry as it is in the folder: a link is never taken for what it leads to.
struct LocalEntry {
  std::string name;
  bool isFolder = false;  // a real folder, not a link to one
};

// Entries of a folder without "." and ".."; empty when the folder cannot be read.
std::vector<LocalEntry> ListLocalEntries(const std::string& folder);

// True when path is a folder itself, not a link to one.
bool IsRealFolder(const std::string& path);

// Deletes a file or a link (the link itself), making a read-only file writable first.
// False when nothing was deleted.
bool DeleteLocalFile(const std::string& path);

// Empties a folder without following links and removes it; a link in its place is
// removed as a link. False when the folder is still there afterwards.
bool RemoveFolderTree(const std::string& folder);

// Makes an existing file writable; no effect on links and missing files.
void ClearReadOnly(const std::string& path);

// Creates an empty file (replacing one); false when it cannot be created.
bool CreateEmptyFile(const std::string& path);

// Renames, replacing the target; false when it failed.
bool RenameFileReplacing(const std::string& from, const std::string& to);

// The name in the folder that equals name ignoring ASCII letter case: name itself when
// it exists as written, else the first such entry; empty when there is none.
std::string FindNameIgnoringCase(const std::string& folder, const std::string& name);

}  // namespace ziv
