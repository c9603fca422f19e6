// Rows of a database being written that stay out of libmsi until its file is written.
//
// libmsi places every new text in an index kept sorted by text, and compares every new row
// whose key texts it already knows with each row of its table: a table of many rows costs
// it time that grows with the square of its size. The rows of a new database are held
// here instead, each text stored once, and written into the file in one step after libmsi
// has written its part (WriteInto). The file then holds its texts in text order, so that
// libmsi reads it back in time that grows with its size.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

class AppendedRows {
 public:
  // Tables with a stream column are not held here.
  static bool Holds(const TableSchema& schema);

  // Raises WrapError (MSIDBWRAP_E_DATABASE), as libmsi's insert would, for a row without
  // a value where its column needs one and for a row that repeats a key.
  void Add(const TableSchema& schema, const Row& row);
  // Sets one value of the row with the given key values; false when no such row is held.
  bool Set(const std::string& table, const Row& key, std::size_t column, const Cell& value);
  // Hands the rows of a table over (to be inserted through libmsi). Their keys stay taken.
  std::vector<Row> TakeRows(const std::string& table);

  bool Empty() const;
  // The tables that have rows held here.
  std::vector<const TableSchema*> Tables() const;

  // Adds the rows to the database file at path, which libmsi has written with every table
  // of these rows created. Raises WrapError (MSIDBWRAP_E_COMMIT_FAILED) when it cannot.
  void WriteInto(const std::string& path) const;

 private:
  struct Table {
    TableSchema schema;
    std::size_t rowCount = 0;
    std::vector<uint32_t> values;  // stored form; texts as 1 + their index in texts_
    // The stored key values of every row ever added, to the row's index (kHandedOver once
    // the rows went to libmsi).
    std::unordered_map<std::string, uint32_t> rowByKey;
  };
  static constexpr uint32_t kHandedOver = 0xFFFFFFFF;

  uint32_t Store(const ColumnSchema& column, const Cell& cell);
  Cell Load(const ColumnSchema& column, uint32_t value) const;
  static std::string KeyOf(const TableSchema& schema, const uint32_t* row);

  std::map<std::string, Table> tables_;
  std::deque<std::string> texts_;
  std::unordered_map<std::string_view, uint32_t> textIndex_;
};

}  // namespace ziv::msidbwrap
