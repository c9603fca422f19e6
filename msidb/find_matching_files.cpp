/*
 * Walks a folder tree depth first and collects paths whose file name matches a listing mask, with
 * sub-folders optionally included. FindMatchingFiles makes the pattern absolute, hands its mask to
 * a Search, and lets the root folder pass through Enter before Visit, so every folder, the root
 * included, is recorded by identity and entered once. Visit lists each folder a single time,
 * recurses into sub-folders first and appends matching files afterwards. The skipped folder and
 * the cancellation callback come from the options and are consulted throughout the walk.
 */
#include "msidb/find_matching_files.h"

#include <filesystem>
#include <unordered_set>

#include "msidb/build_reporter.h"
#include "msidb/file_masks.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/payload_files.h"

namespace ziv {

namespace {

struct FolderIdentityHash {
  std::size_t operator()(const FolderIdentity& id) const noexcept {
    // Inode and device are folded into one hash; a collision only costs speed, because the set
    // still compares whole identities.
    return std::hash<std::uint64_t>()(id.inode * 31 + id.device);
  }
};

class Search {
 public:
  Search(const std::string& mask, const FileSearchOptions& options)
      : mask_(mask, WildcardMask::Syntax::kListing), options_(options) {
    FolderIdentity skipped;
    // If the skipped folder is missing or its identity cannot be read, nothing is skipped.
    if (!options.skippedFolder.empty() && GetFolderIdentity(options.skippedFolder, skipped)) {
      skipped_ = skipped;
      hasSkipped_ = true;
    }
  }

  void Visit(const std::string& folder) {
    if (options_.cancelled && options_.cancelled()) throw Error(kAbortedByUser);
    // One listing serves both passes; it is the same order the file system gives twice.
    const std::vector<FolderEntry> entries = ListFolder(folder);
    for (const FolderEntry& entry : entries) {
      if (!entry.isFolder) continue;
      const std::string path = folder + entry.name + kPathSeparator;
      // Enter turns away the skipped folder and any folder reached before through a link, so its
      // contents and its own entry are left out.
      if (!Enter(path)) continue;
      if (options_.recurse) Visit(path);
      // The folder's own path is appended after its contents, so with recurse a folder's matches
      // come before the folder itself.
      if (options_.includeFolders) found_.push_back(folder + entry.name);
    }
    for (const FolderEntry& entry : entries) {
      if (!entry.isFolder && mask_.Matches(entry.name)) found_.push_back(folder + entry.name);
    }
  }

  // False for the skipped folder and for a folder already entered by another way.
  bool Enter(const std::string& folder) {
    FolderIdentity identity;
    if (!GetFolderIdentity(folder, identity)) return true;  // the listing says why
    if (hasSkipped_ && identity == skipped_) return false;
    // insert reports false for an identity already seen, which is what stops link loops.
    return entered_.insert(identity).second;
  }

  // The results are moved out, so a Search yields its findings once.
  std::vector<std::string> TakeFound() { return std::move(found_); }

 private:
  WildcardMask mask_;
  const FileSearchOptions& options_;
  FolderIdentity skipped_;
  bool hasSkipped_ = false;
  std::unordered_set<FolderIdentity, FolderIdentityHash> entered_;
  std::vector<std::string> found_;
};

}  // namespace

std::string FullPatternPath(const std::string& pattern) {
  std::string host = ToHostPath(pattern);
  if (!HasDrivePart(host)) host = CurrentFolder() + host;
  const std::string mask = ExtractFileName(host);
  // The mask is cut off before normalising, so only the folder part has "." and ".." resolved by
  // name.
  std::string folder = std::filesystem::path(ExtractFileDir(host)).lexically_normal().string();
  return WithTrailingSeparator(folder) + mask;
}

std::vector<std::string> FindMatchingFiles(const std::string& pattern,
                                           const FileSearchOptions& options) {
  const std::string full = FullPatternPath(pattern);
  Search search(ExtractFileName(full), options);
  const std::string folder = ExtractFileDir(full);
  // If the root is the skipped folder, nothing is listed and the result is empty.
  if (search.Enter(folder)) search.Visit(folder);
  return search.TakeFound();
}

}  // namespace ziv
