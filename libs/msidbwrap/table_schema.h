// The description of an installer table (columns, keys, _Validation data), from which
// its CREATE statement, its insert statement and its _Validation rows are made. Each
// table's own schema is in its table_*.h, beside the record its rows are written from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ziv::msidbwrap {

inline constexpr int32_t kShortMax = 32767;
inline constexpr int32_t kLongMax = 2147483647;

struct ColumnSchema {
  const char* name;
  // Installer column type code: s/S text (upper case: nullable), l/L localizable text,
  // i/I integer, v/V stream; the number is the text width or the integer size (2 or 4).
  const char* type;
  bool key = false;
  const char* category = nullptr;  // _Validation category
  std::optional<int32_t> minValue = std::nullopt;
  std::optional<int32_t> maxValue = std::nullopt;
  const char* keyTable = nullptr;
  int keyColumn = 0;
  const char* set = nullptr;
  const char* description = nullptr;

  bool Nullable() const { return type[0] >= 'A' && type[0] <= 'Z'; }
  bool IsText() const;
  bool IsInteger() const;
  bool IsStream() const;
  int Width() const;
};

struct TableSchema {
  std::string name;
  std::vector<ColumnSchema> columns;

  std::string CreateStatement() const;
  std::string InsertStatement() const;
};

// The schema of _Validation itself (created with every database, not described by itself).
const TableSchema& ValidationSchema();

}  // namespace ziv::msidbwrap
