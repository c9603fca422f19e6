// The tables of file types: Extension, its ProgId and Verb rows, and the Icon table that
// program identifiers and shortcuts draw on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct IconRecord {
  std::string name;
  std::string dataFile;  // the icon file whose bytes the Data stream holds

  static constexpr unsigned kStreamColumn = 2;
  static const TableSchema& Schema();
  Row Cells() const;  // the stream column left empty; the writer loads dataFile into it
};

struct ProgIdRecord {
  std::string progId;
  std::string parent;
  std::string classId;
  std::string description;
  std::string icon;  // empty: none
  std::optional<int32_t> iconIndex;

  static const TableSchema& Schema();
  Row Cells() const;
};

struct ExtensionRecord {
  std::string extension;  // without the dot
  std::string component;  // its key path file serves the extension
  std::string progId;
  std::string mime;
  std::string feature;

  static const TableSchema& Schema();
  Row Cells() const;
};

struct VerbRecord {
  std::string extension;
  std::string verb;
  std::optional<int32_t> sequence;
  std::string command;
  std::string argument;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
