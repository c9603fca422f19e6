// The stored form of installer tables: the string pool, and the table streams whose values
// lie column after column; what libmsi reads back is exactly this. The streams' names are
// made by libs/compound/stream_names.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ziv::msidbwrap {

// Column type bits of _Columns.
inline constexpr uint32_t kColumnValid = 0x0100;
inline constexpr uint32_t kColumnText = 0x0800;
inline constexpr uint32_t kColumnNullable = 0x1000;
inline constexpr uint32_t kColumnKey = 0x2000;

struct StoredColumn {
  uint32_t type = 0;  // as _Columns holds it

  bool IsStream() const { return (type & ~kColumnNullable) == (kColumnText | kColumnValid); }
  // A string number (streams are not: their value only marks that the stream exists).
  bool IsText() const { return (type & kColumnText) != 0 && !IsStream(); }
  bool IsKey() const { return (type & kColumnKey) != 0; }
  // Bytes per value in the stream.
  unsigned Width(unsigned stringBytes) const {
    if (IsStream()) return 2;
    if (IsText()) return stringBytes;
    return (type & 0xff) <= 2 ? 2 : 4;
  }
};

// Rows as their stored values (string numbers, integers with their bias), row after row.
struct StoredRows {
  std::size_t count = 0;
  std::vector<uint32_t> values;  // count * columns
};

// Raises WrapError when the stream is not a whole number of rows.
StoredRows DecodeTable(const std::vector<uint8_t>& stream, const std::vector<StoredColumn>& columns,
                       unsigned stringBytes, const std::string& table);
std::vector<uint8_t> EncodeTable(const StoredRows& rows, const std::vector<StoredColumn>& columns,
                                 unsigned stringBytes);

// _StringPool and _StringData. Texts are in the database's code page, numbered from 1;
// number 0 is the empty text. A number may be unused (no text).
struct StoredStrings {
  uint32_t codepage = 0;
  bool longReferences = false;     // string numbers take three bytes in the tables
  std::vector<std::string> texts;  // texts[n - 1] is number n; empty: unused
  std::vector<uint16_t> references;

  unsigned StringBytes() const { return longReferences ? 3 : 2; }
};

// Raises WrapError on a pool that does not match its data.
StoredStrings DecodeStrings(const std::vector<uint8_t>& pool, const std::vector<uint8_t>& data);
void EncodeStrings(const StoredStrings& strings, std::vector<uint8_t>& pool,
                   std::vector<uint8_t>& data);

// Writes _StringPool and _StringData one text after another, from number 1 on.
class StringPoolWriter {
 public:
  StringPoolWriter(uint32_t codepage, bool longReferences, std::vector<uint8_t>& pool,
                   std::vector<uint8_t>& data);
  // The next number's text, in the code page; an empty text leaves the number unused.
  void Add(std::string_view text, uint16_t references);

 private:
  std::vector<uint8_t>& pool_;
  std::vector<uint8_t>& data_;
};

}  // namespace ziv::msidbwrap
