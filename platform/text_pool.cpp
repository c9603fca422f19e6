#include "platform/text_pool.h"

#include <algorithm>
#include <cstring>

namespace ziv {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

uint32_t TextPool::HashOf(std::string_view text) {
  // FNV-1a: short texts, and a slot keeps 32 bits of it.
  uint32_t hash = 2166136261u;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return hash;
}

std::size_t TextPool::SlotOf(std::string_view text, uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  // A slot's hash tells most other texts apart without reading them.
  for (std::size_t slot = (hash ^ (hash >> 15)) & mask;; slot = (slot + 1) & mask) {
    const uint64_t entry = slots_[slot];
    if (entry == 0) return slot;
    if (static_cast<uint32_t>(entry >> 32) == hash &&
        texts_[static_cast<uint32_t>(entry) - 1] == text) {
      return slot;
    }
  }
}

void TextPool::Grow() {
  std::vector<uint64_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  const std::size_t mask = slots_.size() - 1;
  for (const uint64_t entry : old) {
    if (entry == 0) continue;
    const auto hash = static_cast<uint32_t>(entry >> 32);
    std::size_t slot = (hash ^ (hash >> 15)) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
  }
}

uint32_t TextPool::Find(std::string_view text) const {
  if (slots_.empty()) return kNone;
  const uint64_t entry = slots_[SlotOf(text, HashOf(text))];
  return entry == 0 ? kNone : static_cast<uint32_t>(entry) - 1;
}

uint32_t TextPool::Add(std::string_view text) {
  // At most 70% full: the hashes in the slots keep the extra steps of a search cheap.
  if ((texts_.size() + 1) * 10 > slots_.size() * 7) Grow();
  const uint32_t hash = HashOf(text);
  const std::size_t slot = SlotOf(text, hash);
  if (slots_[slot] != 0) return static_cast<uint32_t>(slots_[slot]) - 1;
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
  slots_[slot] = (static_cast<uint64_t>(hash) << 32) | (number + 1);
  return number;
}

}  // namespace ziv
