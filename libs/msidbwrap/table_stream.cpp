/*
 * Converts between byte streams and stored values for installer tables and the string pool.
 * DecodeTable and EncodeTable lay a table out column by column, each value little-endian in the
 * width its StoredColumn reports, so both sides must use the same columns and string width.
 * DecodeStrings splits _StringData into texts using the lengths held in _StringPool.
 * StringPoolWriter, which EncodeStrings drives, appends entries and text in that same format after
 * writing the header with the code page and the long-reference flag.
 */
#include "libs/msidbwrap/table_stream.h"

#include <algorithm>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

// Builds the value from width bytes, least significant first, and width must be at most 4.
// Example: the bytes 0x34 0x12 read with width 2 give 0x1234.
uint32_t ReadLittle(const uint8_t* p, unsigned width) {
  uint32_t value = 0;
  for (unsigned k = 0; k < width; ++k) value |= static_cast<uint32_t>(p[k]) << (8 * k);
  return value;
}

// Only the low width bytes of value are stored, and any higher bits are dropped.
void WriteLittle(uint8_t* p, uint32_t value, unsigned width) {
  for (unsigned k = 0; k < width; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
}

[[noreturn]] void Corrupt(const std::string& what) {
  throw WrapError(MSIDBWRAP_E_DATABASE, "damaged database: " + what);
}

}  // namespace

StoredRows DecodeTable(const std::vector<uint8_t>& stream, const std::vector<StoredColumn>& columns,
                       unsigned stringBytes, const std::string& table) {
  StoredRows rows;
  std::size_t rowSize = 0;
  for (const StoredColumn& c : columns) rowSize += c.Width(stringBytes);
  // With no columns, only an empty stream is accepted, and this return also avoids dividing by a
  // zero rowSize below.
  if (rowSize == 0) {
    if (!stream.empty()) Corrupt("table " + table + " has data but no columns");
    return rows;
  }
  // Example: columns of widths 2, 4 and 2 give a rowSize of 8, so a 24-byte stream holds 3 rows
  // while a 25-byte stream is rejected.
  if (stream.size() % rowSize != 0) Corrupt("table " + table + " is not a whole number of rows");
  rows.count = stream.size() / rowSize;
  rows.values.resize(rows.count * columns.size());
  // Each column's values lie together, one after another for every row.
  std::size_t offset = 0;
  // Each column's block starts after all earlier blocks. With 3 rows and widths 2, 4 and 2, the
  // second block starts at byte 6 and the third at byte 18. Values themselves are stored row-major
  // at r * columns.size() + c.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const unsigned width = columns[c].Width(stringBytes);
    for (std::size_t r = 0; r < rows.count; ++r) {
      rows.values[r * columns.size() + c] = ReadLittle(&stream[offset + r * width], width);
    }
    offset += rows.count * width;
  }
  return rows;
}

std::vector<uint8_t> EncodeTable(const StoredRows& rows, const std::vector<StoredColumn>& columns,
                                 unsigned stringBytes) {
  std::size_t rowSize = 0;
  for (const StoredColumn& c : columns) rowSize += c.Width(stringBytes);
  // The buffer is exactly count * rowSize bytes. rows.values must hold count * columns.size()
  // entries, because the indexing below is not checked.
  std::vector<uint8_t> stream(rows.count * rowSize);
  std::size_t offset = 0;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const unsigned width = columns[c].Width(stringBytes);
    for (std::size_t r = 0; r < rows.count; ++r) {
      WriteLittle(&stream[offset + r * width], rows.values[r * columns.size() + c], width);
    }
    offset += rows.count * width;
  }
  return stream;
}

StoredStrings DecodeStrings(const std::vector<uint8_t>& pool, const std::vector<uint8_t>& data) {
  StoredStrings strings;
  // Each pool entry is four bytes, and the first entry is the header.
  if (pool.size() % 4 != 0) Corrupt("string pool is not a whole number of entries");
  if (pool.size() < 4) return strings;
  const uint32_t header = ReadLittle(pool.data(), 4);
  // The header's high bit is the long-references flag, and the remaining 31 bits are the code
  // page.
  strings.codepage = header & 0x7FFFFFFF;
  strings.longReferences = (header & 0x80000000) != 0;
  std::size_t used = 0;
  const std::size_t entries = pool.size() / 4;
  // Entry i describes string number i. The texts lie end to end in data in the same order, so used
  // is always the offset where the next text starts.
  for (std::size_t i = 1; i < entries; ++i) {
    uint32_t length = ReadLittle(&pool[i * 4], 2);
    uint32_t references = ReadLittle(&pool[i * 4 + 2], 2);
    // A zero length together with zero references is an unused number. It is kept as an empty text
    // with no references and takes no bytes of data.
    if (length == 0 && references == 0) {
      strings.texts.emplace_back();
      strings.references.push_back(0);
      continue;
    }
    if (length == 0) {
      // A text of 64 KiB or more: this entry holds the high half of its length, the next
      // one the low half and the reference count.
      if (++i >= entries) Corrupt("string pool ends inside an entry");
      // Example: the entry pair (length 0, refs 1) followed by (0x0010, 5) gives a length of
      // 0x10010, that is 65552, and 5 references.
      length = (references << 16) | ReadLittle(&pool[i * 4], 2);
      references = ReadLittle(&pool[i * 4 + 2], 2);
    }
    // The test is written as a subtraction so it cannot overflow, and used never exceeds
    // data.size().
    if (length > data.size() - used) Corrupt("string pool reaches beyond its data");
    strings.texts.emplace_back(reinterpret_cast<const char*>(data.data()) + used, length);
    strings.references.push_back(static_cast<uint16_t>(references));
    used += length;
  }
  // Every byte of data must belong to some text, so leftover bytes count as damage.
  if (used != data.size()) Corrupt("string data longer than its pool");
  return strings;
}

StringPoolWriter::StringPoolWriter(uint32_t codepage, bool longReferences,
                                   std::vector<uint8_t>& pool, std::vector<uint8_t>& data)
    : pool_(pool), data_(data) {
  // This wipes whatever the caller's buffers held. The writer keeps references to those buffers,
  // so they must outlive it.
  pool_.assign(4, 0);
  data_.clear();
  WriteLittle(pool_.data(), codepage | (longReferences ? 0x80000000u : 0u), 4);
}

void StringPoolWriter::Add(std::string_view text, uint16_t references) {
  uint8_t entry[8] = {};
  std::size_t size = 4;
  // A long text takes two entries. The first has length 0 and the high half of the length in its
  // reference slot, the layout DecodeStrings expects. Example: 70000 bytes is 0x11170, so the
  // first entry carries 1 and the second carries 0x1170.
  if (text.size() >= 0x10000) {
    WriteLittle(entry + 2, static_cast<uint32_t>(text.size() >> 16), 2);
    size = 8;
  }
  uint8_t* last = entry + size - 4;
  // The low half of the length goes into the last entry, or the only one for a short text.
  WriteLittle(last, static_cast<uint32_t>(text.size() & 0xFFFF), 2);
  // A stored text with no references would read back as no text at all.
  WriteLittle(last + 2, text.empty() ? 0 : std::max<uint16_t>(1, references), 2);
  pool_.insert(pool_.end(), entry, entry + size);
  data_.insert(data_.end(), text.begin(), text.end());
}

void EncodeStrings(const StoredStrings& strings, std::vector<uint8_t>& pool,
                   std::vector<uint8_t>& data) {
  StringPoolWriter writer(strings.codepage, strings.longReferences, pool, data);
  // references must have at least as many entries as texts, because it is indexed without a check.
  // Empty texts are written with zero references and read back as unused numbers.
  for (std::size_t n = 0; n < strings.texts.size(); ++n) {
    writer.Add(strings.texts[n], strings.references[n]);
  }
}

}  // namespace ziv::msidbwrap
