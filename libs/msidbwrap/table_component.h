// The Component table: what installs together, under which condition, and what tells the
// installer that it is installed (the key path).
#pragma once

#include <cstdint>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct ComponentRecord {
  std::string component;
  std::string componentId;  // the component code, a braced GUID
  std::string directory;
  int32_t attributes = 0;
  std::string condition;  // empty: always
  std::string keyPath;    // a File key; empty makes the directory the key path

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
