// The File table and the tables that follow from files: SelfReg for files that register
// themselves, Media for the disks their sequence numbers fall on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct FileRecord {
  std::string file;  // the key: the file reference handed back to the caller
  std::string component;
  std::string fileName;  // "short|long" on the target
  int32_t fileSize = 0;
  std::string version;   // empty: an unversioned file
  std::string language;  // decimal language ids; empty: none
  int32_t attributes = 0;
  int32_t sequence = 1;

  static const TableSchema& Schema();
  Row Cells() const;
};

struct SelfRegRecord {
  std::string file;
  std::optional<int32_t> cost;

  static const TableSchema& Schema();
  Row Cells() const;
};

struct MediaRecord {
  int32_t diskId = 1;
  int32_t lastSequence = 0;
  std::string diskPrompt;
  std::string cabinet;  // empty: the files lie uncompressed beside the database
  std::string volumeLabel;
  std::string source;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
