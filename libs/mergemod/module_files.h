// The module's files: new sequence numbers after the database's last one, the media row
// that covers them, and their extraction from the module's cabinet into the folders the
// database gives them in an uncompressed image.
#pragma once

#include <map>
#include <string>

#include "libs/mergemod/msi_access.h"

namespace ziv::mergemod {

class ModuleFiles {
 public:
  // Reads the module's File table and the database's last sequence number.
  ModuleFiles(Database& database, Database& module);

  [[nodiscard]] bool Empty() const { return sequence_.empty(); }
  // For the File table's rows: the new sequence number, and the attributes of a file that
  // lies uncompressed in the image.
  void RewriteFileRow(const TableSchema& schema, Row& row) const;
  // Raises the last media row to cover the module's files, or adds one after a cabinet.
  void ExtendMedia(Database& database) const;
  // Extracts every module file from the module's "MergeModule.CAB" stream; the database
  // must hold the merged Directory, Component and File rows.
  void Extract(Database& database, Database& module, const std::string& extractionFolder) const;

 private:
  std::map<std::string, int32_t> sequence_;  // file key -> new sequence number
  int32_t last_ = 0;
};

}  // namespace ziv::mergemod
