// The tables of one database being written: a table is created, with its _Validation
// rows, when its first record comes; records are written through their own Cells(); keys
// are given out per table.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "libs/msidbwrap/identifiers.h"
#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {

class PackageTables {
 public:
  explicit PackageTables(MsiDatabase db) : db_(std::move(db)) {}

  MsiDatabase& Database() { return db_; }
  const MsiDatabase& Database() const { return db_; }
  MsiDatabase TakeDatabase() && { return std::move(db_); }

  // Creates the table now, also when no record will follow.
  void Ensure(const TableSchema& schema) {
    if (created_.insert(schema.name).second) db_.EnsureTable(schema);
  }

  template <typename Record>
  void Insert(const Record& record) {
    const TableSchema& schema = record.Schema();
    Ensure(schema);
    db_.Append(schema, record.Cells());
  }

  // Sets the named value column of the row with the given key values.
  void Set(const TableSchema& schema, const Row& key, std::string_view column, const Cell& value) {
    for (std::size_t c = 0; c < schema.columns.size(); ++c) {
      if (column == schema.columns[c].name) return db_.SetAppendedValue(schema, key, c, value);
    }
    throw WrapError(MSIDBWRAP_E_INTERNAL,
                    "no column " + std::string(column) + " in " + schema.name);
  }

  // A record whose stream column is loaded from its dataFile.
  template <typename Record>
  void InsertWithStream(const Record& record) {
    const TableSchema& schema = record.Schema();
    Ensure(schema);
    db_.InsertWithStream(schema, record.Cells(), Record::kStreamColumn, record.dataFile);
  }

  // A key of the table not given out before: base made an identifier, numbered on repeats.
  std::string NewKey(const TableSchema& table, std::string_view base, std::size_t maxLength = 72) {
    return Keys(table).Unique(base, maxLength);
  }
  // Takes a key as it is, so that NewKey never gives it out.
  void ClaimKey(const TableSchema& table, const std::string& key) { Keys(table).Claim(key); }

  // The texts of the database's rows, for the keys and names made while writing it.
  TextPool& Texts() { return db_.Texts(); }

 private:
  KeyPool& Keys(const TableSchema& table) {
    return keys_.try_emplace(table.name, db_.Texts()).first->second;
  }

  MsiDatabase db_;
  std::set<std::string> created_;
  std::map<std::string, KeyPool> keys_;
};

// Writes one record into an existing database (an edit by path), creating its table first
// when it is missing.
template <typename Record>
void InsertRecord(MsiDatabase& db, const Record& record) {
  db.EnsureTable(record.Schema());
  db.Insert(record.Schema(), record.Cells());
}

template <typename Record>
void InsertRecordWithStream(MsiDatabase& db, const Record& record) {
  db.EnsureTable(record.Schema());
  db.InsertWithStream(record.Schema(), record.Cells(), Record::kStreamColumn, record.dataFile);
}

}  // namespace ziv::msidbwrap
