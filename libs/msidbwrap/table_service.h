// The ServiceInstall and ServiceControl tables: services the installation registers, and
// what it does with services at install and removal.
#pragma once

#include <cstdint>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct ServiceInstallRecord {
  std::string serviceInstall;  // the row key
  std::string name;
  std::string displayName;
  int32_t serviceType = 16;  // 16 own process, 32 shared process, +256 interactive
  int32_t startType = 3;     // 2 automatic, 3 on demand, 4 disabled
  int32_t errorControl = 1;  // 0 ignore, 1 normal, 3 critical, +32768 vital
  std::string loadOrderGroup;
  std::string dependencies;
  std::string startName;
  std::string password;
  std::string arguments;
  std::string component;  // its key path is the service program
  std::string description;

  static const TableSchema& Schema();
  Row Cells() const;
};

struct ServiceControlRecord {
  std::string serviceControl;  // the row key
  std::string name;
  int32_t event = 0;  // 1/2/8 start/stop/delete on install, 16/32/128 on removal
  std::string arguments;
  int32_t wait = 0;
  std::string component;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
