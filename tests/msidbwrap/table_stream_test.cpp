// The stored forms of string pools and tables, against what libmsi writes and reads.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "libs/compound/compound_storage.h"
#include "libs/compound/stream_names.h"
#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_stream.h"
#include "libs/msidbwrap/wrap_error.h"
#include "libmsi_leaks.h"
#include "msidbwrap/msi_reader.h"

namespace ziv::msidbwrap::testing {
namespace {

// Text columns as CREATE TABLE makes them (CHAR(72)): a width sets them apart from streams.
constexpr uint32_t kText = kColumnText | kColumnValid | 0x400 | 72;

// Narrows each value to a byte, so that a byte layout can be written as a list of small numbers.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

// Lets libmsi write a database, then reads the compound file directly, to show that
// EncodeStreamName matches the stream names libmsi uses.
TEST(TableStreamTest, StreamNamesAreTheOnesLibmsiWrites) {
  TempFolder folder;
  const std::string path = folder.File("names.msi");
  const std::string payload = folder.File("payload.bin");
  { std::ofstream(payload) << "data"; }
  {
    // The database stays inside this block so it is committed and closed before the file is read.
    MsiDatabase db = MsiDatabase::Create(path);
    // Names of odd and even length, with characters outside the packed set.
    db.Execute("CREATE TABLE `Odd_Name7` (`A` CHAR(8) NOT NULL PRIMARY KEY `A`)");
    db.Execute("INSERT INTO `Odd_Name7` (`A`) VALUES ('x')");
    db.Execute(
        "CREATE TABLE `Binary` (`Name` CHAR(72) NOT NULL, `Data` OBJECT NOT NULL "
        "PRIMARY KEY `Name`)");
    // The stream column's cell is left empty; its bytes come from the payload file.
    const TableSchema binary{
        "Binary", {{.name = "Name", .type = "s72", .key = true}, {.name = "Data", .type = "v0"}}};
    db.InsertWithStream(binary, {std::string("with-dash"), Cell()}, 2, payload);
    db.Commit();
  }
  const compound::StorageNode root = compound::ReadCompoundFile(path);
  for (const char* table :
       {"_StringPool", "_StringData", "_Tables", "_Columns", "Odd_Name7", "Binary"}) {
    EXPECT_NE(root.Child(compound::EncodeStreamName(table, true)), nullptr) << table;
  }
  // A row's stream is named after its table and key joined by a dot, and is encoded with false,
  // unlike the table streams.
  const compound::StorageNode* stream =
      root.Child(compound::EncodeStreamName("Binary.with-dash", false));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::string(stream->data.begin(), stream->data.end()), "data");
}

// Round-trips a string pool in which two texts are longer than 16 bits can count, 0x10000 and
// 0x12345 bytes, beside an empty text and a 0 in the reference list.
TEST(TableStreamTest, PoolsKeepUnusedNumbersAndTextsOf64KiBAndMore) {
  StoredStrings strings;
  strings.codepage = 932;
  strings.longReferences = true;
  strings.texts = {"first", "", std::string(0x10000, 'x'), std::string(0x12345, 'y'), "last"};
  strings.references = {3, 0, 1, 2, 65535};
  std::vector<uint8_t> pool, data;
  EncodeStrings(strings, pool, data);
  // Header, five numbers, two of them taking a second entry.
  EXPECT_EQ(pool.size(), 4u * (1 + 5 + 2));
  const StoredStrings back = DecodeStrings(pool, data);
  EXPECT_EQ(back.codepage, 932u);
  EXPECT_TRUE(back.longReferences);
  EXPECT_EQ(back.texts, strings.texts);
  EXPECT_EQ(back.references, strings.references);
}

TEST(TableStreamTest, DamagedPoolsAndTablesAreRefused) {
  // Each case keeps the same four header bytes and breaks one rule, as its comment says.
  const std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> pools{
      {Bytes({0xE4, 0x04, 0, 0, 3}), {}},                          // not whole entries
      {Bytes({0xE4, 0x04, 0, 0, 5, 0, 1, 0}), Bytes({'a', 'b'})},  // text beyond the data
      {Bytes({0xE4, 0x04, 0, 0, 1, 0, 1, 0}), Bytes({'a', 'b'})},  // data beyond the texts
      {Bytes({0xE4, 0x04, 0, 0, 0, 0, 1, 0}), Bytes({'a'})},       // long text cut short
  };
  for (const auto& [pool, data] : pools) {
    // The pool size shows which case failed.
    EXPECT_THROW(DecodeStrings(pool, data), WrapError) << pool.size();
  }
  // Rows of a key text column and a 4-byte integer column take 2 + 4 = 6 bytes with 2-byte
  // strings, and 3 + 4 = 7 with 3-byte strings.
  const std::vector<StoredColumn> columns{{kText | kColumnKey}, {kColumnValid | 4}};
  // 7 bytes is not a whole number of 6-byte rows, and 12 is not a whole number of 7-byte rows, so
  // both are refused.
  EXPECT_THROW(DecodeTable(std::vector<uint8_t>(7), columns, 2, "T"), WrapError);
  EXPECT_THROW(DecodeTable(std::vector<uint8_t>(12), columns, 3, "T"), WrapError);
}

TEST(TableStreamTest, TablesLieColumnAfterColumnInBothNumberWidths) {
  const std::vector<StoredColumn> columns{{kText | kColumnKey},
                                          {kColumnValid | 2},
                                          {kColumnValid | 4},
                                          {kText | kColumnNullable},
                                          {kColumnText | kColumnValid}};
  StoredRows rows;
  rows.count = 2;
  // The values run row after row, five per row. The second row's first text is 0x00405.
  rows.values = {0x10203, 0x8001, 0x80000002, 0, 1, 0x00405, 0x7FFF, 0x7FFFFFFF, 0x10101, 1};
  // The stream column marks its row's stream in two bytes whatever the string width.
  const std::vector<uint8_t> narrow = EncodeTable(
      StoredRows{2, {0x203, 0x8001, 0x80000002, 0, 1, 0x405, 0x7FFF, 0x7FFFFFFF, 0x101, 1}},
      columns, 2);
  // Column after column, each value little-endian: the key texts 0x203 then 0x405 give 03 02 05
  // 04, and each integer keeps the bits it was given, so 0x8001 gives 01 80.
  EXPECT_EQ(narrow, Bytes({0x03, 0x02, 0x05, 0x04,                          // texts
                           0x01, 0x80, 0xFF, 0x7F,                          // shorts
                           0x02, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F,  // longs
                           0x00, 0x00, 0x01, 0x01,                          // nullable texts
                           0x01, 0x00, 0x01, 0x00}));                       // streams
  const std::vector<uint8_t> wide = EncodeTable(rows, columns, 3);
  // Texts take 3 bytes each, while the stream column stays at 2: 14 bytes a row, 28 bytes for two
  // rows.
  EXPECT_EQ(wide.size(), 2u * (3 + 2 + 4 + 3 + 2));
  const StoredRows back = DecodeTable(wide, columns, 3, "T");
  EXPECT_EQ(back.count, 2u);
  EXPECT_EQ(back.values, rows.values);
}

}  // namespace
}  // namespace ziv::msidbwrap::testing
