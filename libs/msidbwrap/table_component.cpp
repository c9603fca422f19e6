/*
 * Declares the Component table's six columns and writes a ComponentRecord as a row in that same
 * order. Condition and KeyPath are nullable, so empty texts there become null through TextOrNull.
 * Component, ComponentId, Directory_ and Attributes are written as given. Attributes is a non-null
 * two-byte integer limited to 0..kShortMax.
 */
#include "libs/msidbwrap/table_component.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& ComponentRecord::Schema() {
  static const TableSchema schema{
      "Component",
      {{.name = "Component",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Component key"},
       {.name = "ComponentId",
        .type = "S38",
        .category = "Guid",
        .description = "Component code, derived from the product and the component's content"},
       {.name = "Directory_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Directory",
        .keyColumn = 1,
        .description = "Directory the component installs into"},
       {.name = "Attributes",
        .type = "i2",
        .minValue = 0,
        .maxValue = kShortMax,
        .description = "Component attribute bits"},
       {.name = "Condition",
        .type = "S255",
        .category = "Condition",
        .description = "Condition that must hold for the component to install"},
       {.name = "KeyPath",
        .type = "S72",
        .category = "Identifier",
        .keyTable = "File",
        .keyColumn = 1,
        .description = "Key path file; null makes the directory the key path"}}};
  return schema;
}

Row ComponentRecord::Cells() const {
  return {component,  componentId,           directory,
          attributes, TextOrNull(condition), TextOrNull(keyPath)};
}

}  // namespace ziv::msidbwrap
