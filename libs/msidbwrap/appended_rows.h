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
#include <map>
#include <string>
#include <vector>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"
#include "platform/text_pool.h"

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

  // The texts of the rows, which others writing the database may share: a text kept for a
  // key or a name is then stored once. Only texts that rows refer to reach the file.
  TextPool& Texts() { return texts_; }

  bool Empty() const;
  // The tables that have rows held here.
  std::vector<const TableSchema*> Tables() const;

  // Adds the rows to the database file at path, which libmsi has written with every table
  // of these rows created. Raises WrapError (MSIDBWRAP_E_COMMIT_FAILED) when it cannot.
  void WriteInto(const std::string& path) const;

 private:
  // One table's rows in their stored form, texts as 1 + their number in texts_. Rows
  // before handedOver went to libmsi; they stay here for their keys.
  struct Table {
    TableSchema schema;
    std::vector<std::size_t> keyColumns;
    std::size_t rowCount = 0;
    std::size_t handedOver = 0;
    std::vector<uint32_t> values;
    std::vector<uint32_t> slots;  // rows by their key values: 1 + row, 0 for a free slot

    const uint32_t* RowValues(std::size_t row) const {
      return &values[row * schema.columns.size()];
    }
    // The slot of the row whose key values equal those of key (a whole row), or a free one.
    std::size_t SlotOf(const uint32_t* key) const;
    void Index(uint32_t row);
  };

  uint32_t Store(const ColumnSchema& column, const Cell& cell);
  Cell Load(const ColumnSchema& column, uint32_t value) const;

  std::map<std::string, Table> tables_;
  TextPool texts_;
};

}  // namespace ziv::msidbwrap
