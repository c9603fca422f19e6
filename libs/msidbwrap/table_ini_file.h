// The IniFile and RemoveIniFile tables: lines and tags written into or removed from INI
// files. Both have the same columns; the action decides the table.
#pragma once

#include <cstdint>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct IniFileRecord {
  std::string key;  // the row key
  std::string fileName;
  std::string dirProperty;  // empty: the Windows folder
  std::string section;
  std::string entry;  // the INI key
  std::string value;
  int32_t action = 0;  // 0 add line, 1 create line, 3 add tag; 2 remove line, 4 remove tag
  std::string component;

  // Removing actions go to RemoveIniFile.
  bool Removes() const { return action == 2 || action == 4; }
  const TableSchema& Schema() const;
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
