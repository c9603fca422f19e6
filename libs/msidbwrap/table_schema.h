// The Windows Installer tables the wrapper writes: one schema per table, from which the
// CREATE statement, the insert statement and the table's _Validation rows are made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ziv::msidbwrap {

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
  std::size_t ColumnIndex(std::string_view column) const;  // throws when absent
};

// Looks a table up by name; throws WrapError(NOT_FOUND) for a table the wrapper does not know.
const TableSchema& Schema(std::string_view table);

// Every table the wrapper knows, in a fixed order.
const std::vector<TableSchema>& AllSchemas();

// The schema of _Validation itself (created with every database, not described by itself).
const TableSchema& ValidationSchema();

}  // namespace ziv::msidbwrap
