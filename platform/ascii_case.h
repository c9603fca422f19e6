// Letter case as the system compares it: only ASCII letters fold, whatever the code page
// or the character width (8-bit text, UTF-16 resource names).
#pragma once

#include <string>
#include <string_view>

namespace ziv {

template <typename Char>
constexpr Char UpperAscii(Char c) {
  return (c >= Char('a') && c <= Char('z')) ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}

template <typename Char>
constexpr Char LowerAscii(Char c) {
  return (c >= Char('A') && c <= Char('Z')) ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}

inline std::string UpperCaseAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperAscii(c);
  return result;
}

template <typename Char>
constexpr bool SameTextIgnoreCase(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

inline bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
  return SameTextIgnoreCase<char>(a, b);
}

}  // namespace ziv
