/*
 * Defines the Registry table's columns and the row built from a RegistryRecord, with one cell per
 * column in schema order.
 */
#include "libs/msidbwrap/table_registry.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& RegistryRecord::Schema() {
  // Root runs from -1 to 3. Value is L0, nullable text of unlimited width, so CreateStatement
  // gives it LONGCHAR.
  static const TableSchema schema{
      "Registry",
      {{.name = "Registry",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Registry row key"},
       {.name = "Root",
        .type = "i2",
        .minValue = -1,
        .maxValue = 3,
        .description = "-1 user or machine, 0 classes, 1 current user, 2 local machine, 3 users"},
       {.name = "Key", .type = "l255", .category = "RegPath", .description = "Key path"},
       {.name = "Name",
        .type = "L255",
        .category = "Formatted",
        .description = "Value name; null for the default value"},
       {.name = "Value", .type = "L0", .category = "Formatted", .description = "Value data"},
       {.name = "Component_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Owning component"}}};
  return schema;
}

Row RegistryRecord::Cells() const {
  // name and value go through TextOrNull; per the header, an empty name means the key's default
  // value.
  return {registry, root, key, TextOrNull(name), TextOrNull(value), component};
}

}  // namespace ziv::msidbwrap
