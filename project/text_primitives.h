// Small text functions shared by loading, the compile pass and database compilation:
// trimming, replacing, searching and integer conversion (letter case: platform/ascii_case.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ziv {

// Blanks and control characters (codes 1 to 32) are whitespace for the script formats.
bool IsBlankOrControl(char c);
std::string Trim(std::string_view text);

// Replaces the first or every non-overlapping occurrence, scanning left to right. With
// ignoreCase the match ignores ASCII letter case while the output keeps the text's own
// characters. An empty text or pattern, or a pattern longer than the text, changes nothing.
std::string ReplaceText(std::string_view text, std::string_view pattern,
                        std::string_view replacement, bool all, bool ignoreCase);

// 1-based position of the first case-sensitive occurrence, 0 when absent. An empty
// pattern is never found.
int Position(std::string_view pattern, std::string_view text);

// Decimal 32-bit signed integer with an optional sign; nothing else is accepted.
bool TryParseInt32(std::string_view text, std::int32_t& value);
// As above; a text that is not an integer raises the conversion error.
std::int32_t ParseInt32(std::string_view text);
std::string ConversionErrorText(std::string_view text);

}  // namespace ziv
