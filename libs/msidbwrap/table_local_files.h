// The tables of folders and files already on the target machine: CreateFolder, MoveFile
// and RemoveFile.
#pragma once

#include <cstdint>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct CreateFolderRecord {
  std::string directory;
  std::string component;

  static const TableSchema& Schema();
  Row Cells() const;
};

struct MoveFileRecord {
  std::string fileKey;
  std::string component;
  std::string sourceName;    // a name or wildcard
  std::string destName;      // empty keeps the source name
  std::string sourceFolder;  // directory keys: the installer takes folders from properties
  std::string destFolder;
  int32_t options = 0;  // 0 copy, 1 move

  static const TableSchema& Schema();
  Row Cells() const;
};

struct RemoveFileRecord {
  std::string fileKey;
  std::string component;
  std::string fileName;  // a name or wildcard; empty removes the folder itself
  std::string dirProperty;
  int32_t installMode = 1;  // 1 on install, 2 on removal, 3 both

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
