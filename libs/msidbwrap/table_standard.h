// The tables every new database starts with besides the product's own: the action
// sequences, and the Error and ActionText rows (the data is in standard_rows.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

// A row of one of the five sequence tables, which share their columns.
struct SequenceRecord {
  std::string table;  // InstallExecuteSequence, InstallUISequence, AdminExecuteSequence, ...
  std::string action;
  std::string condition;  // empty: always
  std::optional<int32_t> sequence;

  const TableSchema& Schema() const;
  Row Cells() const;
};

struct ErrorRecord {
  int32_t error = 0;
  std::string message;

  static const TableSchema& Schema();
  Row Cells() const;
};

struct ActionTextRecord {
  std::string action;
  std::string description;
  std::string templateText;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
