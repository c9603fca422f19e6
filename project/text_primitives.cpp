/*
 * Implements the shared text helpers over string views; case-insensitive matching folds only ASCII
 * letters, and integer parsing goes through std::from_chars.
 */
#include "project/text_primitives.h"

#include <algorithm>
#include <charconv>

#include "platform/error.h"
#include "platform/ascii_case.h"

namespace ziv {

bool IsBlankOrControl(char c) {
  // The unsigned cast keeps bytes above 127 out of the range; byte 0 is not whitespace, so Trim
  // keeps it.
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

std::string Trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlankOrControl(text[first])) ++first;
  while (last > first && IsBlankOrControl(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

namespace {

bool MatchesAt(std::string_view text, std::size_t at, std::string_view pattern, bool ignoreCase) {
  if (!ignoreCase) return text.compare(at, pattern.size(), pattern) == 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (UpperAscii(text[at + i]) != UpperAscii(pattern[i])) return false;
  }
  return true;
}

}  // namespace

std::string ReplaceText(std::string_view text, std::string_view pattern,
                        std::string_view replacement, bool all, bool ignoreCase) {
  if (text.empty() || pattern.empty() || pattern.size() > text.size()) return std::string(text);
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  bool replaced = false;
  // For example, text aXbXc with pattern x and replacement -, ignoring case, gives a-b-c when all
  // is set and a-bXc when it is not.
  while (i + pattern.size() <= text.size()) {
    if ((all || !replaced) && MatchesAt(text, i, pattern, ignoreCase)) {
      result += replacement;
      i += pattern.size();
      replaced = true;
      if (!all) break;
    } else {
      result += text[i];
      ++i;
    }
  }
  // Appends whatever the loop did not consume: the rest of the text after a single replacement, or
  // a tail shorter than the pattern.
  result.append(text.substr(i));
  return result;
}

int Position(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return 0;
  const std::size_t at = text.find(pattern);
  // For example, Position("b", "abc") is 2.
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

bool TryParseInt32(std::string_view text, std::int32_t& value) {
  std::string_view digits = text;
  // std::from_chars accepts a leading minus but not a plus, so the plus is stripped here; a minus
  // after it would then parse, which is why +-5 is rejected.
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') return false;
  }
  if (digits.empty()) return false;
  std::int32_t parsed = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
  // Out-of-range values such as 2147483648 fail here, and so do leading or trailing blanks, since
  // the whole text must be consumed.
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  value = parsed;
  return true;
}

std::int32_t ParseInt32(std::string_view text) {
  std::int32_t value = 0;
  if (!TryParseInt32(text, value)) throw Error(ConversionErrorText(text));
  return value;
}

std::string ConversionErrorText(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

}  // namespace ziv
