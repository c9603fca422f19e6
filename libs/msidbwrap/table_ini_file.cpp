/*
 * Builds the one column layout shared by the IniFile and RemoveIniFile tables and picks a table
 * for each record from its action. IniSchema makes both variants from a single layout, and
 * Schema() caches each variant in its own static. The same eight Cells() therefore fit whichever
 * table the action selects.
 */
#include "libs/msidbwrap/table_ini_file.h"

#include <string_view>

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {
namespace {

TableSchema IniSchema(const char* name) {
  // The removal variant differs in two places: its Value column is nullable (L255 instead of
  // l255), and its Action set is 2;4 instead of 0;1;3.
  const bool remove = std::string_view(name) == "RemoveIniFile";
  // The key column takes the table's own name, so it is called IniFile in one table and
  // RemoveIniFile in the other.
  return {
      name,
      {{.name = name,
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Row key"},
       {.name = "FileName", .type = "l255", .category = "Filename", .description = "INI file name"},
       {.name = "DirProperty",
        .type = "S72",
        .category = "Identifier",
        .description = "Directory or property holding the INI file's folder"},
       {.name = "Section", .type = "l96", .category = "Formatted", .description = "Section"},
       {.name = "Key", .type = "l128", .category = "Formatted", .description = "Key"},
       {.name = "Value",
        .type = remove ? "L255" : "l255",
        .category = "Formatted",
        .description = "Value"},
       {.name = "Action",
        .type = "i2",
        .set = remove ? "2;4" : "0;1;3",
        .description = "0 add line, 1 create line, 2 remove line, 3 add tag, 4 remove tag"},
       {.name = "Component_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Owning component"}}};
}

}  // namespace

const TableSchema& IniFileRecord::Schema() const {
  static const TableSchema add = IniSchema("IniFile");
  static const TableSchema remove = IniSchema("RemoveIniFile");
  // For example, action 3 (add tag) yields the IniFile schema, while action 4 (remove tag) yields
  // RemoveIniFile.
  return Removes() ? remove : add;
}

Row IniFileRecord::Cells() const {
  // entry fills the column named Key, and dirProperty and value go through TextOrNull.
  return {key,    fileName, TextOrNull(dirProperty), section, entry, TextOrNull(value),
          action, component};
}

}  // namespace ziv::msidbwrap
