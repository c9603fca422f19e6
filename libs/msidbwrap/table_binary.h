// The Binary table: files embedded in the database (custom action libraries).
#pragma once

#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct BinaryRecord {
  std::string name;
  std::string dataFile;  // the file whose bytes the Data stream holds

  static constexpr unsigned kStreamColumn = 2;
  static const TableSchema& Schema();
  Row Cells() const;  // the stream column left empty; the writer loads dataFile into it
};

}  // namespace ziv::msidbwrap
