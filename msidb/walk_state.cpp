#include "msidb/walk_state.h"

#include "platform/ascii_case.h"

namespace ziv {

void WalkState::Reset() {
  currentMediaFolder_.clear();
  excluded_.clear();
  currentComponent_ = kPredefinedComponent;
  runningSize_ = 0;
  sizes_.assign(1, ComponentSize{kPredefinedComponent, 0});
  currentComponentIndex_ = 0;
  installed_.clear();
  payload_.clear();
}

bool WalkState::IsExcludedWebMediaBlock(std::string_view folder) const {
  for (const std::string& excluded : excluded_) {
    if (SameTextIgnoreCase(excluded, folder)) return true;
  }
  return false;
}

int WalkState::FindComponent(std::string_view name) const {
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
    entries.push_back(std::to_string(size.totalBytes));
  }
  return entries;
}

std::vector<std::string> WalkState::PayloadMapEntries() const {
  std::vector<std::string> entries;
  entries.reserve(payload_.size() * 3);
  for (const PayloadEntry& entry : payload_) {
    entries.push_back(entry.mediaFolder);
    entries.push_back(entry.storagePath);
    entries.push_back(entry.storageFolder);
  }
  return entries;
}

}  // namespace ziv
