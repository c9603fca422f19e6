// Texts stored once each, numbered from 0 in the order they first came. A database of many
// files repeats few texts many times (folders, components, names); this keeps one copy of
// each, packed in large blocks instead of one allocation per text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace ziv {

class TextPool {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  // The number of the text, stored first when it is new.
  uint32_t Add(std::string_view text);
  // The number of the text, or kNone when it was never added.
  uint32_t Find(std::string_view text) const;
  // Valid as long as the pool.
  std::string_view Text(uint32_t number) const { return texts_[number]; }
  std::size_t Size() const { return texts_.size(); }

 private:
  static uint32_t HashOf(std::string_view text);
  std::size_t SlotOf(std::string_view text, uint32_t hash) const;
  void Grow();

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockUsed_ = 0;
  std::size_t blockSize_ = 0;
  std::vector<std::string_view> texts_;
  // Open addressing: the text's hash in the high half, 1 + its number in the low half; 0
  // for a free slot.
  std::vector<uint64_t> slots_;
};

}  // namespace ziv
