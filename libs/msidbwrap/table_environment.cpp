/*
 * Declares the Environment table and writes an EnvironmentRecord as its key, name, value and
 * component. Only Value may be null, so an empty value becomes a null cell. The name is written as
 * given, with its action prefix characters included.
 */
#include "libs/msidbwrap/table_environment.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& EnvironmentRecord::Schema() {
  static const TableSchema schema{
      "Environment",
      {{.name = "Environment",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Row key"},
       {.name = "Name",
        .type = "l255",
        .category = "Text",
        .description = "Variable name with its action prefix (=, +, !, -, *)"},
       {.name = "Value",
        .type = "L255",
        .category = "Formatted",
        .description = "Value; [~] stands for the existing value"},
       {.name = "Component_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Owning component"}}};
  return schema;
}

Row EnvironmentRecord::Cells() const { return {environment, name, TextOrNull(value), component}; }

}  // namespace ziv::msidbwrap
