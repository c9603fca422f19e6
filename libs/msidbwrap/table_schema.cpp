/*
 * Reads the installer type codes of ColumnSchema and turns a TableSchema into its SQL CREATE and
 * INSERT statements. A column's first letter gives its kind and whether it may be null, and the
 * digits after it give its width. CreateStatement and InsertStatement both walk the columns in
 * declared order, so every record's Cells() must follow that same order.
 */
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

bool ColumnSchema::IsText() const {
  // OR-ing with 0x20 lower-cases an ASCII letter: 'S' (0x53) becomes 's' (0x73), so nullable and
  // non-nullable codes are tested alike.
  const char c = type[0] | 0x20;
  return c == 's' || c == 'l';
}

bool ColumnSchema::IsInteger() const { return (type[0] | 0x20) == 'i'; }

bool ColumnSchema::IsStream() const { return (type[0] | 0x20) == 'v'; }

// Parses the digits after the type letter: s72 gives 72 and l0 gives 0. std::stoi throws if no
// digits follow.
int ColumnSchema::Width() const { return std::stoi(type + 1); }

std::string TableSchema::CreateStatement() const {
  std::string sql = "CREATE TABLE `" + name + "` (";
  std::string keys;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnSchema& c = columns[i];
    if (i > 0) sql += ", ";
    sql += "`" + std::string(c.name) + "` ";
    if (c.IsText()) {
      const int width = c.Width();
      // A width of 0 means unlimited text: l0 becomes LONGCHAR and s72 becomes CHAR(72).
      sql += width == 0 ? "LONGCHAR" : "CHAR(" + std::to_string(width) + ")";
    } else if (c.IsInteger()) {
      // i2 becomes SHORT; any other integer width, such as i4, becomes LONG.
      sql += c.Width() == 2 ? "SHORT" : "LONG";
    } else {
      // Stream columns (v or V) land here and become OBJECT.
      sql += "OBJECT";
    }
    if (!c.Nullable()) sql += " NOT NULL";
    // Only l and L columns are marked LOCALIZABLE; s and S columns are not.
    if ((c.type[0] | 0x20) == 'l') sql += " LOCALIZABLE";
    if (c.key) keys += (keys.empty() ? "`" : ", `") + std::string(c.name) + "`";
  }
  // For example, SelfReg yields CREATE TABLE `SelfReg` (`File_` CHAR(72) NOT NULL, `Cost` SHORT
  // PRIMARY KEY `File_`).
  return sql + " PRIMARY KEY " + keys + ")";
}

std::string TableSchema::InsertStatement() const {
  std::string names;
  std::string marks;
  for (const ColumnSchema& c : columns) {
    names += (names.empty() ? "`" : ", `") + std::string(c.name) + "`";
    // One ? per column, bound later by position, for example INSERT INTO `SelfReg` (`File_`,
    // `Cost`) VALUES (?, ?).
    marks += marks.empty() ? "?" : ", ?";
  }
  return "INSERT INTO `" + name + "` (" + names + ") VALUES (" + marks + ")";
}

const TableSchema& ValidationSchema() {
  // Keyed by Table plus Column; the remaining columns carry the ColumnSchema fields Nullable,
  // MinValue, MaxValue, KeyTable, KeyColumn, Category, Set and Description.
  static const TableSchema schema{"_Validation",
                                  {{.name = "Table", .type = "s32", .key = true},
                                   {.name = "Column", .type = "s32", .key = true},
                                   {.name = "Nullable", .type = "s4"},
                                   {.name = "MinValue", .type = "I4"},
                                   {.name = "MaxValue", .type = "I4"},
                                   {.name = "KeyTable", .type = "S255"},
                                   {.name = "KeyColumn", .type = "I2"},
                                   {.name = "Category", .type = "S32"},
                                   {.name = "Set", .type = "S255"},
                                   {.name = "Description", .type = "S255"}}};
  return schema;
}

}  // namespace ziv::msidbwrap
