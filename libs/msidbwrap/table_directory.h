// The Directory table: target folders, and the source folders of the files below them.
#pragma once

#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct DirectoryRecord {
  std::string directory;
  std::string parent;      // empty: a root
  std::string defaultDir;  // "[short|]long[:[short|]long]" target and source names

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
