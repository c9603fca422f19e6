#include "msidb/find_matching_files.h"

#include <filesystem>

#include "msidb/file_masks.h"
#include "platform/paths.h"
#include "platform/payload_files.h"

namespace ziv {

namespace {

struct Search {
  WildcardMask mask;
  bool recurse;
  bool includeFolders;
  std::vector<FolderIdentity> openFolders;  // the chain from the pattern's folder down
  std::vector<std::string> found;

  void Visit(const std::string& folder) {
    FolderIdentity identity;
    const bool known = GetFolderIdentity(folder, identity);
    if (known) {
      for (const FolderIdentity& open : openFolders) {
        if (open == identity) return;
      }
      openFolders.push_back(identity);
    }
    // One listing serves both passes; it is the same order the file system gives twice.
    const std::vector<FolderEntry> entries = ListFolder(folder);
    for (const FolderEntry& entry : entries) {
      if (!entry.isFolder) continue;
      if (recurse) Visit(folder + entry.name + kPathSeparator);
      if (includeFolders) found.push_back(folder + entry.name);
    }
    for (const FolderEntry& entry : entries) {
      if (!entry.isFolder && mask.Matches(entry.name)) found.push_back(folder + entry.name);
    }
    if (known) openFolders.pop_back();
  }
};

}  // namespace

std::string FullPatternPath(const std::string& pattern) {
  std::string host = ToHostPath(pattern);
  if (!HasDrivePart(host)) host = CurrentFolder() + host;
  const std::string mask = ExtractFileName(host);
  std::string folder = std::filesystem::path(ExtractFileDir(host)).lexically_normal().string();
  return WithTrailingSeparator(folder) + mask;
}

std::vector<std::string> FindMatchingFiles(const std::string& pattern, bool recurse,
                                           bool includeFolders) {
  const std::string full = FullPatternPath(pattern);
  Search search{WildcardMask(ExtractFileName(full), WildcardMask::Syntax::kListing), recurse,
                includeFolders, {}, {}};
  search.Visit(ExtractFileDir(full));
  return std::move(search.found);
}

}  // namespace ziv
