// The Environment table: environment variables the installation sets or changes.
#pragma once

#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct EnvironmentRecord {
  std::string environment;  // the row key
  std::string name;         // with its action prefix characters (=, +, !, -, *)
  std::string value;
  std::string component;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
