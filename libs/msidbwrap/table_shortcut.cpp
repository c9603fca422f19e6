/*
 * Describes the Shortcut table's columns to the schema machinery and turns a ShortcutRecord into
 * row cells. The schema is built once and shared by every call, and Cells lists the record's
 * fields in exactly the schema's column order, so the two must change together.
 */
#include "libs/msidbwrap/table_shortcut.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& ShortcutRecord::Schema() {
  // A function-local static: it is built on the first call and every later call returns the same
  // object, so the reference handed out stays valid for the program's run.
  static const TableSchema schema{
      "Shortcut",
      {{.name = "Shortcut",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Shortcut key"},
       {.name = "Directory_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Directory",
        .keyColumn = 1,
        .description = "Folder of the shortcut"},
       {.name = "Name",
        .type = "l128",
        .category = "Filename",
        .description = "Shortcut name without .lnk"},
       {.name = "Component_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Owning component"},
       {.name = "Target",
        .type = "s72",
        .category = "Shortcut",
        .description = "Feature key (advertised) or formatted target path"},
       {.name = "Arguments",
        .type = "S255",
        .category = "Formatted",
        .description = "Command-line arguments"},
       {.name = "Description", .type = "L255", .category = "Text", .description = "Description"},
       {.name = "Hotkey",
        .type = "I2",
        .minValue = 0,
        .maxValue = kShortMax,
        .description = "Hot key"},
       {.name = "Icon_",
        .type = "S72",
        .category = "Identifier",
        .keyTable = "Icon",
        .keyColumn = 1,
        .description = "Icon"},
       {.name = "IconIndex",
        .type = "I2",
        .minValue = -32767,
        .maxValue = kShortMax,
        .description = "Icon index"},
       {.name = "ShowCmd",
        .type = "I2",
        .set = "1;3;7",
        .description = "1 normal, 3 maximized, 7 minimized"},
       {.name = "WkDir",
        .type = "S72",
        .category = "Identifier",
        .description = "Property or directory holding the working folder"}}};
  return schema;
}

// The first five cells are the columns with lowercase types (s72, l128), passed as they are even
// when empty. The rest, whose types are capitalized (S255, L255, I2, S72), go through TextOrNull
// and IntOrNull, so their position here must stay in step with those nullable columns.
Row ShortcutRecord::Cells() const {
  return {shortcut,
          directory,
          name,
          component,
          target,
          TextOrNull(arguments),
          TextOrNull(description),
          IntOrNull(hotkey),
          TextOrNull(icon),
          IntOrNull(iconIndex),
          IntOrNull(showCmd),
          TextOrNull(wkDir)};
}

}  // namespace ziv::msidbwrap
