#include "platform/text_pool.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace ziv {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

std::size_t TextPool::SlotOf(std::string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = std::hash<std::string_view>{}(text)&mask;; slot = (slot + 1) & mask) {
    if (slots_[slot] == 0 || texts_[slots_[slot] - 1] == text) return slot;
  }
}

void TextPool::Grow() {
  std::vector<uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  for (uint32_t entry : old) {
    if (entry != 0) slots_[SlotOf(texts_[entry - 1])] = entry;
  }
}

uint32_t TextPool::Find(std::string_view text) const {
  if (slots_.empty()) return kNone;
  const uint32_t entry = slots_[SlotOf(text)];
  return entry == 0 ? kNone : entry - 1;
}

uint32_t TextPool::Add(std::string_view text) {
  // At most half full, so that a search meets a free slot soon.
  if ((texts_.size() + 1) * 2 > slots_.size()) Grow();
  const std::size_t slot = SlotOf(text);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  if (blocks_.empty() || text.size() > blockSize_ - blockUsed_) {
    // A text larger than a block gets a block of its own size.
    blockSize_ = std::max(kBlockSize, text.size());
    blocks_.push_back(std::make_unique<char[]>(blockSize_));
    blockUsed_ = 0;
  }
  char* copy = blocks_.back().get() + blockUsed_;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  blockUsed_ += text.size();
  texts_.emplace_back(copy, text.size());
  const auto number = static_cast<uint32_t>(texts_.size() - 1);
  slots_[slot] = number + 1;
  return number;
}

}  // namespace ziv
