// An ordered list of text lines with the lookup rule the project files use: a find
// compares without regard to letter case and yields the highest matching index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace ziv {

class TextList {
 public:
  TextList() = default;
  TextList(std::initializer_list<std::string> lines) : lines_(lines) {}
  explicit TextList(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  // Highest index whose line equals the text ignoring ASCII letter case, or -1.
  [[nodiscard]] int IndexOf(std::string_view text) const;
  // Lowest index whose line equals the text exactly (case-sensitive), or -1.
  [[nodiscard]] int IndexOfExact(std::string_view text) const;

  // Bounds-checked access; a bad index raises the list index error.
  [[nodiscard]] const std::string& At(int index) const;
  std::string& At(int index);

  [[nodiscard]] int Count() const { return static_cast<int>(lines_.size()); }
  [[nodiscard]] bool Empty() const { return lines_.empty(); }
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Insert(int index, std::string line);
  void Delete(int index);
  void Clear() { lines_.clear(); }

  [[nodiscard]] const std::vector<std::string>& Lines() const { return lines_; }
  std::vector<std::string>& Lines() { return lines_; }
  auto begin() const { return lines_.begin(); }
  auto end() const { return lines_.end(); }

 private:
  std::vector<std::string> lines_;
};

// The message of the error raised for an index outside a list.
std::string ListIndexErrorText(int index);

// Raised for an index outside a list, so that a caller who knows which script line was
// being read can say so.
class ListIndexError : public Error {
 public:
  explicit ListIndexError(int index) : Error(ListIndexErrorText(index)) {}
};

// Ordered collection of parameter lists; after the compile pass it holds one list.
using ParamCollection = std::vector<TextList>;

}  // namespace ziv
