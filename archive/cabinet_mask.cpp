/*
 * Case-insensitive wildcard matching of names against cabinet entry masks, plus a test for
 * wildcards.
 */
#include "archive/cabinet_mask.h"

namespace ziv {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool CabinetMaskMatches(std::string_view mask, std::string_view name) {
  if (mask == "*.*") mask = "*";
  // Iterative match with one backtrack point for the last '*'.
  size_t m = 0;
  size_t n = 0;
  size_t star = std::string_view::npos;
  size_t resume = 0;
  // Example, mask "a*c" and name "abbc": after 'a', the '*' records star 1 and resume 1; 'c' fails
  // on both 'b's, each failure advancing resume, until 'c' meets 'c' and the mask is used up.
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || Fold(mask[m]) == Fold(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      star = m++;
      resume = n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace ziv
