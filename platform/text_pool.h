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
  std::size_t SlotOf(std::string_view text) const;
  void Grow();

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockUsed_ = 0;
  std::size_t blockSize_ = 0;
  std::vector<std::string_view> texts_;
  std::vector<uint32_t> slots_;  // open addressing: 1 + number, 0 for a free slot
};

}  // namespace ziv
