// Field access over the compiled parameter collection: field k of a line is the k-th
// line after the first line that equals the line's key (case-sensitive).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "project/project_data.h"

namespace ziv {

// One-off lookup by scanning. A later list holding the key overrides an earlier one; a
// field past the end of its list raises the list index error.
std::string FieldValue(const ParamCollection& params, std::string_view key, int k);

// The same rule with an index of the first occurrence of every line, built once, for
// callers that read the fields of every script line. The collection must outlive the
// lookup and must not change while it is in use.
class FieldLookup {
 public:
  explicit FieldLookup(const ParamCollection& params);

  [[nodiscard]] std::string Field(std::string_view key, int k) const;

 private:
  // Views into the collection's lines: no copies of a large parameter list.
  using FirstIndex = std::unordered_map<std::string_view, int>;

  const ParamCollection& params_;
  std::vector<FirstIndex> firstIndex_;  // one per list of the collection
};

}  // namespace ziv
