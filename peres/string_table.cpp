/*
 * Converts between the 16 texts of a string-table block and its resource data, in which each
 * string is a 16-bit character count followed by that many UTF-16 units with no terminator.
 * Writing goes through a ResourceUpdate under the string-table type.
 */
#include "peres/string_table.h"

#include "peres/ansi_text.h"
#include "peres/byte_source.h"
#include "peres/pe_image.h"
#include "peres/resource_update.h"

namespace ziv {

namespace {

constexpr size_t kBlockBufferSize = 65536;

}  // namespace

std::vector<uint8_t> BuildStringTableBlock(const StringBlockTexts& texts) {
  std::vector<uint8_t> data;
  for (const std::string& text : texts) {
    std::u16string wide = AnsiToUtf16(text);
    // Checked before appending, counting the 2-byte count too, so the block never exceeds the
    // buffer; an empty text adds only a zero count.
    if (data.size() + 2 + wide.size() * 2 > kBlockBufferSize)
      throw PeFormatError("String table block too large");
    AppendU16(data, static_cast<uint16_t>(wide.size()));
    for (char16_t c : wide) AppendU16(data, static_cast<uint16_t>(c));
  }
  return data;
}

void WriteStringTableBlock(ResourceUpdate& update, uint16_t block, const StringBlockTexts& texts) {
  update.Write(ResourceKey::Id(rsrc::kStringTable), ResourceKey::Id(block), rsrc::kLanguage,
               BuildStringTableBlock(texts));
}

std::array<std::u16string, 16> ParseStringTableBlock(std::span<const uint8_t> data) {
  std::array<std::u16string, 16> strings;
  size_t at = 0;
  for (std::u16string& s : strings) {
    if (at + 2 > data.size()) throw PeFormatError("String table block truncated");
    size_t count = GetU16(data, at);
    at += 2;
    // The count is checked against the remaining bytes before any character is read; bytes after
    // the sixteenth string are ignored.
    if (!InBounds(data.size(), at, count * 2)) throw PeFormatError("String table block truncated");
    for (size_t i = 0; i < count; ++i) s.push_back(static_cast<char16_t>(GetU16(data, at + i * 2)));
    at += count * 2;
  }
  return strings;
}

}  // namespace ziv
