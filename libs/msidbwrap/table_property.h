// The Property table: product properties, and the paths of the root folders (a directory
// takes its path from the property named after it).
#pragma once

#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct PropertyRecord {
  std::string property;
  std::string value;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
