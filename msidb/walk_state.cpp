/*
 * Keeps the per-build walk state: the media folder and excluded blocks, a list of component totals
 * with a running byte count for the current one, and two packed tables of installed files and
 * payload entries. Table texts go into a TextPool and are kept as numbers, each path split into
 * folder and name by AddPath and rejoined by Joined when a record is read back.
 */
#include "msidb/walk_state.h"

#include "platform/ascii_case.h"

namespace ziv {

void WalkState::Reset() {
  currentMediaFolder_.clear();
  excluded_.clear();
  currentComponent_ = kPredefinedComponent;
  runningSize_ = 0;
  // The predefined component starts as entry 0 with index 0, so bytes counted before any Get
  // Component State line go to it.
  sizes_.assign(1, ComponentSize{kPredefinedComponent, 0});
  currentComponentIndex_ = 0;
  installed_.clear();
  payload_.clear();
  texts_ = TextPool();
}

bool WalkState::IsExcludedWebMediaBlock(std::string_view folder) const {
  for (const std::string& excluded : excluded_) {
    if (SameTextIgnoreCase(excluded, folder)) return true;
  }
  return false;
}

int WalkState::FindComponent(std::string_view name) const {
  // Searching from the end returns the highest matching index; names differing only in letter case
  // match the same entry.
  for (int i = static_cast<int>(sizes_.size()) - 1; i >= 0; --i) {
    if (SameTextIgnoreCase(sizes_[static_cast<std::size_t>(i)].component, name)) return i;
  }
  return -1;
}

void WalkState::EnterComponent(const std::string& name) {
  int index = FindComponent(name);
  if (index < 0) {
    sizes_.push_back(ComponentSize{name, 0});
    index = static_cast<int>(sizes_.size()) - 1;
  }
  currentComponent_ = name;
  currentComponentIndex_ = index;
  // Re-entering a component resumes from its stored total: entering "APP" with 1200 stored sets
  // the running size to 1200, and later bytes add to that.
  runningSize_ = sizes_[static_cast<std::size_t>(index)].totalBytes;
}

void WalkState::StoreRunningSize() {
  if (currentComponent_.empty()) return;
  // The index stays valid: entries are only ever appended.
  if (currentComponentIndex_ < 0) {
    currentComponentIndex_ = FindComponent(currentComponent_);
    if (currentComponentIndex_ < 0) {
      sizes_.push_back(ComponentSize{currentComponent_, 0});
      currentComponentIndex_ = static_cast<int>(sizes_.size()) - 1;
    }
  }
  sizes_[static_cast<std::size_t>(currentComponentIndex_)].totalBytes = runningSize_;
}

std::vector<std::string> WalkState::ComponentSizeEntries() const {
  std::vector<std::string> entries;
  entries.reserve(sizes_.size() * 2);
  for (const ComponentSize& size : sizes_) {
    entries.push_back(size.component);
    // Each component yields two texts: sizes {predefined, 0} and {"APP", 1200} give four entries
    // ending "APP", "1200".
    entries.push_back(std::to_string(size.totalBytes));
  }
  return entries;
}

std::pair<std::uint32_t, std::uint32_t> WalkState::AddPath(std::string_view path) {
  // "C:\a\b.txt" has its last separator at 4, so cut is 5, giving folder "C:\a\" and name "b.txt";
  // both '\' and '/' count as separators.
  const std::size_t cut = path.find_last_of("\\/") + 1;  // 0 when there is no separator
  return {texts_.Add(path.substr(0, cut)), texts_.Add(path.substr(cut))};
}

std::string WalkState::Joined(std::uint32_t folder, std::uint32_t name) const {
  std::string path(texts_.Text(folder));
  path += texts_.Text(name);
  return path;
}

void WalkState::AddInstalledFile(const InstalledFile& file) {
  const auto [destinationFolder, destinationName] = AddPath(file.destination);
  const auto [sourceFolder, sourceName] = AddPath(file.sourcePath);
  installed_.push_back({destinationFolder, destinationName, texts_.Add(file.fileReference),
                        texts_.Add(file.feature), sourceFolder, sourceName});
}

InstalledFile WalkState::InstalledFileAt(std::size_t index) const {
  // at() throws std::out_of_range for an index past the end.
  const StoredInstalledFile& file = installed_.at(index);
  return {Joined(file.destinationFolder, file.destinationName),
          std::string(texts_.Text(file.fileReference)), std::string(texts_.Text(file.feature)),
          Joined(file.sourceFolder, file.sourceName)};
}

std::string WalkState::InstalledDestinationAt(std::size_t index) const {
  const StoredInstalledFile& file = installed_.at(index);
  return Joined(file.destinationFolder, file.destinationName);
}

void WalkState::AddPayload(const PayloadEntry& entry) {
  const auto [pathFolder, pathName] = AddPath(entry.storagePath);
  payload_.push_back(
      {texts_.Add(entry.mediaFolder), pathFolder, pathName, texts_.Add(entry.storageFolder)});
}

PayloadEntry WalkState::PayloadAt(std::size_t index) const {
  const StoredPayload& entry = payload_.at(index);
  return {std::string(texts_.Text(entry.mediaFolder)),
          Joined(entry.storagePathFolder, entry.storagePathName),
          std::string(texts_.Text(entry.storageFolder))};
}

std::vector<std::string> WalkState::PayloadMapEntries() const {
  std::vector<std::string> entries;
  entries.reserve(payload_.size() * 3);
  for (std::size_t i = 0; i < payload_.size(); ++i) {
    // Each entry is rebuilt through PayloadAt and its three strings moved in, in the order media
    // folder, storage path, storage folder.
    PayloadEntry entry = PayloadAt(i);
    entries.push_back(std::move(entry.mediaFolder));
    entries.push_back(std::move(entry.storagePath));
    entries.push_back(std::move(entry.storageFolder));
  }
  return entries;
}

}  // namespace ziv
