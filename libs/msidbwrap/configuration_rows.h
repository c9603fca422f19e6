// The rows of the configuration actions: registry values, created folders, moved and
// deleted local files, INI entries and environment variables. Each goes in the action's
// component without key path.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "libs/msidbwrap/action_requests.h"
#include "libs/msidbwrap/components.h"
#include "libs/msidbwrap/directory_tree.h"
#include "libs/msidbwrap/package_tables.h"

namespace ziv::msidbwrap {

class ConfigurationRows {
 public:
  ConfigurationRows(PackageTables& tables, DirectoryTree& directories, Components& components)
      : tables_(tables), directories_(directories), components_(components) {}

  void SetRegistryValue(const LineContext& line, uint32_t root, const std::string& key,
                        const std::string& name, uint32_t kind, const std::string& value,
                        uint32_t listMode);
  void CreateFolder(const LineContext& line, const std::string& folder);
  void MoveFiles(const LineContext& line, const std::string& source, const std::string& destination,
                 const std::string& newName, uint32_t mode);
  void DeleteFiles(const LineContext& line, const std::string& path, uint32_t mode);
  void SetIniValue(const LineContext& line, const std::string& file, const std::string& section,
                   const std::string& key, const std::string& value, uint32_t action);
  void SetEnvironment(const LineContext& line, const std::string& name, const std::string& value);

 private:
  PackageTables& tables_;
  DirectoryTree& directories_;
  Components& components_;
  std::set<std::pair<std::string, std::string>> createdFolders_;  // directory, component
};

}  // namespace ziv::msidbwrap
