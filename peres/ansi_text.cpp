/*
 * Turns 8-bit text into UTF-16. It first tries a strict UTF-8 decode, and only when that decode
 * rejects the input does it map each byte on its own through Windows-1252.
 */
#include "peres/ansi_text.h"

#include <array>
#include <optional>

namespace ziv {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five undefined ones map to themselves.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives nothing at the first malformed sequence so the caller can fall back, and builds surrogate
// pairs for code points at or above 0x10000.
std::optional<std::u16string> DecodeUtf8(std::string_view text) {
  std::u16string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp;
    size_t extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      return std::nullopt;
    }
    if (i + extra >= text.size()) return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(text[i + k]);
      if ((n & 0xC0) != 0x80) return std::nullopt;
      // For C3 A9, the lead byte gives 3 and the continuation adds 0x29, so cp = (3 << 6) | 0x29 =
      // 0xE9.
      cp = (cp << 6) | (n & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are not UTF-8.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return std::nullopt;
    // U+1F600 becomes 0xF600 after the subtraction, which splits into 0xD800 + 0x3D and 0xDC00 +
    // 0x200.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += extra + 1;
  }
  return out;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view text) {
  if (std::optional<std::u16string> utf8 = DecodeUtf8(text)) return *utf8;
  std::u16string out;
  out.reserve(text.size());
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Only bytes 0x80 to 0x9F go through the table; every other byte keeps its value as the code
    // unit.
    out.push_back(c >= 0x80 && c < 0xA0 ? kHighControls[c - 0x80] : static_cast<char16_t>(c));
  }
  return out;
}

}  // namespace ziv
