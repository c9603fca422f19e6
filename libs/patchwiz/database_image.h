// An installer database read whole through libmsi: every table with its column types and
// rows, the code page and the summary values a patch needs.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ziv::patchwiz {

// Column type bits as the database stores them.
inline constexpr int kTypeWidthMask = 0x00FF;
inline constexpr int kTypeValid = 0x0100;
inline constexpr int kTypeLocalizable = 0x0200;
inline constexpr int kTypeString = 0x0800;
inline constexpr int kTypeNullable = 0x1000;
inline constexpr int kTypeKey = 0x2000;

struct Column {
  std::string name;
  int type = 0;
  bool IsKey() const { return (type & kTypeKey) != 0; }
  bool IsBinary() const { return (type & ~kTypeNullable) == (kTypeString | kTypeValid); }
  bool IsString() const { return (type & kTypeString) != 0 && !IsBinary(); }
  int IntegerWidth() const { return (type & kTypeWidthMask) <= 2 ? 2 : 4; }
};

struct Value {
  enum class Kind { kNull, kInteger, kText, kBinary };
  Kind kind = Kind::kNull;
  int32_t number = 0;
  std::string bytes;  // UTF-8 text, or a stream's bytes

  static Value Integer(int32_t n) { return {Kind::kInteger, n, {}}; }
  static Value Text(std::string s) { return {Kind::kText, 0, std::move(s)}; }
  bool IsNull() const { return kind == Kind::kNull; }
  bool operator==(const Value&) const = default;
};

using Row = std::vector<Value>;

struct Table {
  std::string name;
  std::vector<Column> columns;
  std::vector<Row> rows;

  int ColumnIndex(const std::string& columnName) const;  // -1 when absent
  std::string Key(const Row& row) const;                 // the key columns' values, joined
};

struct DatabaseImage {
  std::string path;
  int codepage = 0;
  std::map<std::string, Table> tables;
  std::string summaryTemplate;  // "platform;language"
  int wordCount = 0;

  const Table* Find(const std::string& table) const;
  std::string Property(const std::string& name) const;  // empty when absent
};

// Raises std::runtime_error naming the reason when the database cannot be read.
DatabaseImage ReadDatabaseImage(const std::string& path);

// The tables the installer keeps for itself; they are not rows of a transform.
bool IsSystemTable(const std::string& table);

}  // namespace ziv::patchwiz
