// Splitting and joining the delimited lists of script values (comma text for compiler
// variables, ';' for exclusion masks, ',' for extension and verb lists).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ziv {

// Items are separated by the delimiter and, outside double quotes, also by blanks and
// control characters. A quoted item keeps its blanks and delimiters; a doubled quote
// inside stands for one quote. A delimiter at the very end adds an empty item.
std::vector<std::string> SplitDelimitedText(std::string_view text, char delimiter);
std::vector<std::string> SplitCommaText(std::string_view text);

// The inverse: an item holding a blank, a control character, a quote or the delimiter is
// written in double quotes (quotes inside doubled).
std::string JoinDelimitedText(const std::vector<std::string>& items, char delimiter);

}  // namespace ziv
