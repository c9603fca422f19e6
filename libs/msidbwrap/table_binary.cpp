/*
 * Declares the Binary table, a name key plus a v0 stream column, and writes a record as its name
 * with a null Data cell.
 */
#include "libs/msidbwrap/table_binary.h"

namespace ziv::msidbwrap {

const TableSchema& BinaryRecord::Schema() {
  static const TableSchema schema{
      "Binary",
      {{.name = "Name",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Binary key"},
       {.name = "Data", .type = "v0", .category = "Binary", .description = "Binary data"}}};
  return schema;
}

Row BinaryRecord::Cells() const { return {name, Cell()}; }

}  // namespace ziv::msidbwrap
