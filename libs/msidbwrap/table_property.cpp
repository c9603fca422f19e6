/*
 * Defines the Property table's two-column layout and turns a PropertyRecord into its row.
 */
#include "libs/msidbwrap/table_property.h"

namespace ziv::msidbwrap {

const TableSchema& PropertyRecord::Schema() {
  // Value is l0: localizable, NOT NULL text of unlimited width, which CreateStatement turns into
  // LONGCHAR LOCALIZABLE.
  static const TableSchema schema{"Property",
                                  {{.name = "Property",
                                    .type = "s72",
                                    .key = true,
                                    .category = "Identifier",
                                    .description = "Name of the property"},
                                   {.name = "Value",
                                    .type = "l0",
                                    .category = "Text",
                                    .description = "Value of the property"}}};
  return schema;
}

// Both values go in directly, without TextOrNull, since neither column allows null.
Row PropertyRecord::Cells() const { return {property, value}; }

}  // namespace ziv::msidbwrap
