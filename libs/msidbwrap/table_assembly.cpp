/*
 * Gives the MsiAssembly and MsiAssemblyName tables their column schemas and turns records into
 * rows. Each Schema() builds its TableSchema once in a function-local static. Cells() returns the
 * values in the same column order, so the two must be changed together. A lower-case type letter
 * marks a column that may not be null and an upper-case letter a nullable column, so only the
 * nullable columns go through TextOrNull and IntOrNull.
 */
#include "libs/msidbwrap/table_assembly.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

// MsiAssembly is keyed by Component_ alone, so one component describes at most one assembly. Each
// keyTable column refers to column 1 of Component, Feature or File.
const TableSchema& MsiAssemblyRecord::Schema() {
  static const TableSchema schema{
      "MsiAssembly",
      {{.name = "Component_",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Component whose key path is the assembly"},
       {.name = "Feature_",
        .type = "s38",
        .category = "Identifier",
        .keyTable = "Feature",
        .keyColumn = 1,
        .description = "Feature"},
       {.name = "File_Manifest",
        .type = "S72",
        .category = "Identifier",
        .keyTable = "File",
        .keyColumn = 1,
        .description = "Manifest file"},
       {.name = "File_Application",
        .type = "S72",
        .category = "Identifier",
        .keyTable = "File",
        .keyColumn = 1,
        .description = "File of the application of a private assembly; null: global"},
       {.name = "Attributes",
        .type = "I2",
        .set = "0;1",
        .description = "0 .NET assembly, 1 Win32 assembly"}}};
  return schema;
}

// An empty fileApplication becomes null, which is the global-assembly case. An unset attributes
// field becomes a null cell.
Row MsiAssemblyRecord::Cells() const {
  return {component, feature, TextOrNull(fileManifest), TextOrNull(fileApplication),
          IntOrNull(attributes)};
}

// The key is both Component_ and Name, so each identity attribute appears once per component.
const TableSchema& MsiAssemblyNameRecord::Schema() {
  static const TableSchema schema{"MsiAssemblyName",
                                  {{.name = "Component_",
                                    .type = "s72",
                                    .key = true,
                                    .category = "Identifier",
                                    .keyTable = "Component",
                                    .keyColumn = 1,
                                    .description = "Assembly component"},
                                   {.name = "Name",
                                    .type = "s255",
                                    .key = true,
                                    .category = "Text",
                                    .description = "Name of the identity attribute"},
                                   {.name = "Value",
                                    .type = "s255",
                                    .category = "Text",
                                    .description = "Value of the identity attribute"}}};
  return schema;
}

Row MsiAssemblyNameRecord::Cells() const { return {component, name, value}; }

}  // namespace ziv::msidbwrap
