// The MsiAssembly and MsiAssemblyName tables: .NET assemblies and their identities.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct MsiAssemblyRecord {
  std::string component;  // its key path is the assembly
  std::string feature;
  std::string fileManifest;
  std::string fileApplication;        // empty: a global assembly
  std::optional<int32_t> attributes;  // 0 .NET, 1 Win32

  static const TableSchema& Schema();
  Row Cells() const;
};

struct MsiAssemblyNameRecord {
  std::string component;
  std::string name;  // the identity attribute: name, version, culture, ...
  std::string value;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
