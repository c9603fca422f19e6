// The Registry table: registry values the installation writes.
#pragma once

#include <cstdint>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct RegistryRecord {
  std::string registry;
  int32_t root = -1;  // -1 user or machine, 0 classes, 1 current user, 2 local machine, 3 users
  std::string key;
  std::string name;   // empty: the key's default value
  std::string value;  // in the installer's typed form ("#x..", "#%..", "[~]..")
  std::string component;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
