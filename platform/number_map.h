// A map from 64-bit numbers (often two text numbers of a TextPool) to 32-bit numbers, in one
// array: a database of many files asks it once or more per file, where a node-based map
// would make and later free a node per entry.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace ziv {

class NumberMap {
 public:
  static uint64_t Pair(uint32_t a, uint32_t b) { return (static_cast<uint64_t>(a) << 32) | b; }

  // The value of key, or nullptr. Valid until the next Emplace.
  const uint32_t* Find(uint64_t key) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[SlotOf(key)];
    return slot.used ? &slot.value : nullptr;
  }
  uint32_t* Find(uint64_t key) { return const_cast<uint32_t*>(std::as_const(*this).Find(key)); }
  // Stores value under key unless key is there; answers the stored value and whether it
  // was stored now. The pointer is valid until the next Emplace.
  std::pair<uint32_t*, bool> Emplace(uint64_t key, uint32_t value) {
    // At most 70% full: slots compare their keys in place, so a search may pass a few.
    if ((size_ + 1) * 10 > slots_.size() * 7) Grow();
    Slot& slot = slots_[SlotOf(key)];
    if (slot.used) return {&slot.value, false};
    slot = Slot{key, value, true};
    ++size_;
    return {&slot.value, true};
  }
  std::size_t Size() const { return size_; }

 private:
  struct Slot {
    uint64_t key = 0;
    uint32_t value = 0;
    bool used = false;
  };

  std::size_t SlotOf(uint64_t key) const {
    uint64_t hash = key * 0x9E3779B97F4A7C15ull;
    hash ^= hash >> 31;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
      if (!slots_[slot].used || slots_[slot].key == key) return slot;
    }
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.used) slots_[SlotOf(slot.key)] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

}  // namespace ziv
