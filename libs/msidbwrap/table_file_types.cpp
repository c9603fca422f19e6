/*
 * Holds the schemas and row builders for the Icon, ProgId, Extension and Verb tables. Their
 * foreign keys chain them together: Verb points at Extension; Extension points at Component,
 * ProgId, MIME and Feature; ProgId points at a parent ProgId, Class and Icon. Each schema is a
 * function-local static built once. Each Cells() must list its values in the schema's column order
 * for the positional insert.
 */
#include "libs/msidbwrap/table_file_types.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& IconRecord::Schema() {
  // Data is a v0 stream column, so CreateStatement gives it the OBJECT type. Its position, 2, is
  // the header's kStreamColumn, which must change with it if the columns are reordered.
  static const TableSchema schema{
      "Icon",
      {{.name = "Name",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Icon key, with the extension of the icon's file"},
       {.name = "Data", .type = "v0", .category = "Binary", .description = "Icon file data"}}};
  return schema;
}

// The stream slot holds a default Cell here. Per the header, the writer loads dataFile into column
// kStreamColumn, so name is the only value this record supplies directly.
Row IconRecord::Cells() const { return {name, Cell()}; }

const TableSchema& ProgIdRecord::Schema() {
  // ProgId_Parent points back into this table, so program identifiers can chain to a parent.
  // IconIndex accepts -32767 to kShortMax.
  static const TableSchema schema{
      "ProgId",
      {{.name = "ProgId",
        .type = "s255",
        .key = true,
        .category = "Text",
        .description = "Program identifier"},
       {.name = "ProgId_Parent",
        .type = "S255",
        .category = "Text",
        .keyTable = "ProgId",
        .keyColumn = 1,
        .description = "Parent program identifier"},
       {.name = "Class_",
        .type = "S38",
        .category = "Guid",
        .keyTable = "Class",
        .keyColumn = 1,
        .description = "Class"},
       {.name = "Description", .type = "L255", .category = "Text", .description = "Description"},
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
        .description = "Icon index"}}};
  return schema;
}

Row ProgIdRecord::Cells() const {
  return {progId,           TextOrNull(parent),  TextOrNull(classId), TextOrNull(description),
          TextOrNull(icon), IntOrNull(iconIndex)};
}

const TableSchema& ExtensionRecord::Schema() {
  // The key is the pair Extension plus Component_, so one extension can be served by several
  // components. Feature_ is lower-case s38 and so can never be null.
  static const TableSchema schema{
      "Extension",
      {{.name = "Extension",
        .type = "s255",
        .key = true,
        .category = "Text",
        .description = "Extension without the dot"},
       {.name = "Component_",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Component whose key path file serves the extension"},
       {.name = "ProgId_",
        .type = "S255",
        .category = "Text",
        .keyTable = "ProgId",
        .keyColumn = 1,
        .description = "Program identifier"},
       {.name = "MIME_",
        .type = "S64",
        .category = "Text",
        .keyTable = "MIME",
        .keyColumn = 1,
        .description = "Content type"},
       {.name = "Feature_",
        .type = "s38",
        .category = "Identifier",
        .keyTable = "Feature",
        .keyColumn = 1,
        .description = "Feature that advertises the extension"}}};
  return schema;
}

Row ExtensionRecord::Cells() const {
  // component and feature go in directly because their columns are NOT NULL; progId and mime may
  // be empty.
  return {extension, component, TextOrNull(progId), TextOrNull(mime), feature};
}

const TableSchema& VerbRecord::Schema() {
  // Keyed by extension and verb together, so each extension has a given verb once. Sequence orders
  // the verbs and may be null.
  static const TableSchema schema{
      "Verb",
      {{.name = "Extension_",
        .type = "s255",
        .key = true,
        .category = "Text",
        .keyTable = "Extension",
        .keyColumn = 1,
        .description = "Extension"},
       {.name = "Verb", .type = "s32", .key = true, .category = "Text", .description = "Verb"},
       {.name = "Sequence",
        .type = "I2",
        .minValue = 0,
        .maxValue = kShortMax,
        .description = "Order of the verb"},
       {.name = "Command", .type = "L255", .category = "Formatted", .description = "Menu text"},
       {.name = "Argument", .type = "L255", .category = "Formatted", .description = "Arguments"}}};
  return schema;
}

Row VerbRecord::Cells() const {
  // Only the two key fields go in directly; sequence, command and argument match nullable columns.
  return {extension, verb, IntOrNull(sequence), TextOrNull(command), TextOrNull(argument)};
}

}  // namespace ziv::msidbwrap
