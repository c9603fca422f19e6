/*
 * Converts names to and from the installer's stream-name form. Encoding turns UTF-8 into code
 * points, folds each pair of adjacent alphabet characters into one code point from 0x3800 and a
 * lone alphabet character into 0x4800 plus its index, and copies other characters. Table names get
 * the 0x4840 prefix, and decoding reverses these ranges.
 */
#include "libs/compound/stream_names.h"

#include <cstdint>
#include <vector>

namespace ziv::compound {
namespace {

// One past the single-character range 0x4800..0x483F, so the prefix never collides with an encoded
// character.
constexpr char32_t kTablePrefix = 0x4840;
// 64 characters in the order AlphabetIndex gives, so a 6-bit index decodes through this table.
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._";

int AlphabetIndex(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 36);
  if (c == '.') return 62;
  if (c == '_') return 63;
  return -1;
}

std::u32string FromUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // extra is the count of continuation bytes the lead byte announces. An invalid lead byte, or a
    // sequence running past the end of the text, yields U+FFFD and moves on one byte.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The lead byte keeps 5, 4 or 3 bits for 1, 2 or 3 continuation bytes (mask 0x1F, 0x0F or
    // 0x07).
    char32_t c = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k)
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

std::string ToUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::string EncodeStreamName(const std::string& name, bool table) {
  const std::u32string in = FromUtf8(name);
  std::u32string out;
  if (table) out.push_back(kTablePrefix);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const int first = AlphabetIndex(in[i]);
    if (first < 0) {
      out.push_back(in[i]);
      continue;
    }
    const int second = i + 1 < in.size() ? AlphabetIndex(in[i + 1]) : -1;
    if (second >= 0) {
      // The first character fills the low six bits and the second the next six: "AB" is 0x3800 +
      // 10 + 11*64 = 0x3ACA.
      out.push_back(0x3800 + first + (second << 6));
      ++i;
    } else {
      // A character with no alphabet neighbour after it stands alone: "A" becomes 0x480A.
      out.push_back(0x4800 + first);
    }
  }
  return ToUtf8(out);
}

std::string DecodeStreamName(const std::string& encoded, bool* table) {
  const std::u32string in = FromUtf8(encoded);
  std::u32string out;
  std::size_t start = 0;
  if (table) *table = !in.empty() && in[0] == kTablePrefix;
  // The prefix is recognised only as the first character.
  if (!in.empty() && in[0] == kTablePrefix) start = 1;
  for (std::size_t i = start; i < in.size(); ++i) {
    const char32_t c = in[i];
    // The 4096 code points 0x3800..0x47FF hold every pair, low six bits first, undoing the
    // folding.
    if (c >= 0x3800 && c < 0x4800) {
      out.push_back(static_cast<unsigned char>(kAlphabet[(c - 0x3800) & 0x3F]));
      out.push_back(static_cast<unsigned char>(kAlphabet[((c - 0x3800) >> 6) & 0x3F]));
    } else if (c >= 0x4800 && c < 0x4840) {
      out.push_back(static_cast<unsigned char>(kAlphabet[c - 0x4800]));
    } else {
      // Any other code point is copied unchanged.
      out.push_back(c);
    }
  }
  return ToUtf8(out);
}

}  // namespace ziv::compound
