/*
 * Declares the Directory table and writes a DirectoryRecord as its key, parent and DefaultDir. An
 * empty parent becomes null, which marks a root. DefaultDir is non-null localizable text written
 * as given, for example "PROGRA~1|Program Files" for short and long names.
 */
#include "libs/msidbwrap/table_directory.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& DirectoryRecord::Schema() {
  static const TableSchema schema{
      "Directory",
      {{.name = "Directory",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Directory key; also the property that holds its path"},
       {.name = "Directory_Parent",
        .type = "S72",
        .category = "Identifier",
        .keyTable = "Directory",
        .keyColumn = 1,
        .description = "Parent directory; null for the root"},
       {.name = "DefaultDir",
        .type = "l255",
        .category = "DefaultDir",
        .description = "Target and source names: [short|]long[:[short|]long]"}}};
  return schema;
}

Row DirectoryRecord::Cells() const { return {directory, TextOrNull(parent), defaultDir}; }

}  // namespace ziv::msidbwrap
