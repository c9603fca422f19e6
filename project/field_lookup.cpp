/*
 * Reads field k of a keyed parameter block, either by scanning each list or through per-list maps
 * from a line's text to its first index. Both visit every list, so the last list holding the key
 * decides the result.
 */
#include "project/field_lookup.h"

namespace ziv {

std::string FieldValue(const ParamCollection& params, std::string_view key, int k) {
  std::string result;
  for (const TextList& list : params) {
    const int at = list.IndexOfExact(key);
    if (at >= 0) result = list.At(at + k);
  }
  return result;
}

FieldLookup::FieldLookup(const ParamCollection& params) : params_(params) {
  firstIndex_.resize(params.size());
  for (std::size_t listIndex = 0; listIndex < params.size(); ++listIndex) {
    const TextList& list = params[listIndex];
    FirstIndex& index = firstIndex_[listIndex];
    index.reserve(static_cast<std::size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i) {
      // try_emplace keeps the first index of a repeated line, as the scan does; for ["K","a","b"],
      // Field("K", 2) is "b".
      index.try_emplace(std::string_view(list.Lines()[static_cast<std::size_t>(i)]), i);
    }
  }
}

std::string FieldLookup::Field(std::string_view key, int k) const {
  std::string result;
  for (std::size_t listIndex = 0; listIndex < params_.size(); ++listIndex) {
    const auto found = firstIndex_[listIndex].find(key);
    if (found != firstIndex_[listIndex].end()) result = params_[listIndex].At(found->second + k);
  }
  return result;
}

}  // namespace ziv
