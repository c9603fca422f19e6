/*
 * Implements bounds-checked access, insertion and deletion over the vector of lines, each raising
 * ListIndexError with the bad index, plus the two searches.
 */
#include "project/text_list.h"

#include "platform/error.h"
#include "platform/ascii_case.h"

namespace ziv {

int TextList::IndexOf(std::string_view text) const {
  // Scanning from the end makes the last duplicate win: in the lines a, B, b, IndexOf("b") is 2.
  for (int i = Count() - 1; i >= 0; --i) {
    if (SameTextIgnoreCase(lines_[static_cast<std::size_t>(i)], text)) return i;
  }
  return -1;
}

int TextList::IndexOfExact(std::string_view text) const {
  for (int i = 0; i < Count(); ++i) {
    if (lines_[static_cast<std::size_t>(i)] == text) return i;
  }
  return -1;
}

const std::string& TextList::At(int index) const {
  if (index < 0 || index >= Count()) throw ListIndexError(index);
  return lines_[static_cast<std::size_t>(index)];
}

std::string& TextList::At(int index) {
  if (index < 0 || index >= Count()) throw ListIndexError(index);
  return lines_[static_cast<std::size_t>(index)];
}

void TextList::Insert(int index, std::string line) {
  // Inserting at Count() appends, as a list insert allows.
  if (index < 0 || index > Count()) throw ListIndexError(index);
  lines_.insert(lines_.begin() + index, std::move(line));
}

// Unlike Insert, an index equal to Count() is out of range here.
void TextList::Delete(int index) {
  if (index < 0 || index >= Count()) throw ListIndexError(index);
  lines_.erase(lines_.begin() + index);
}

// For example, index 5 gives "List index out of bounds (5)".
std::string ListIndexErrorText(int index) {
  return "List index out of bounds (" + std::to_string(index) + ")";
}

}  // namespace ziv
