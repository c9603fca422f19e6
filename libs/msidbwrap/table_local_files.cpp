/*
 * Defines the CreateFolder, MoveFile and RemoveFile tables, which handle folders and files on the
 * target machine, and turns their records into rows. Each Schema() caches a static TableSchema.
 * Each Cells() returns one value per column in schema order, using TextOrNull on the fields whose
 * columns are nullable.
 */
#include "libs/msidbwrap/table_local_files.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& CreateFolderRecord::Schema() {
  // The key is Directory_ plus Component_, so the same folder can be listed once per component.
  // Both columns point at the first column of their own tables.
  static const TableSchema schema{"CreateFolder",
                                  {{.name = "Directory_",
                                    .type = "s72",
                                    .key = true,
                                    .category = "Identifier",
                                    .keyTable = "Directory",
                                    .keyColumn = 1,
                                    .description = "Folder to create"},
                                   {.name = "Component_",
                                    .type = "s72",
                                    .key = true,
                                    .category = "Identifier",
                                    .keyTable = "Component",
                                    .keyColumn = 1,
                                    .description = "Owning component"}}};
  return schema;
}

Row CreateFolderRecord::Cells() const { return {directory, component}; }

const TableSchema& MoveFileRecord::Schema() {
  // Of the folder columns, only DestFolder is NOT NULL; SourceName, DestName and SourceFolder may
  // be null. Options is limited to 0 and 1.
  static const TableSchema schema{
      "MoveFile",
      {{.name = "FileKey",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Row key"},
       {.name = "Component_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Owning component"},
       {.name = "SourceName",
        .type = "L255",
        .category = "Text",
        .description = "Source file name or wildcard"},
       {.name = "DestName",
        .type = "L255",
        .category = "Filename",
        .description = "New name; null keeps the source name"},
       {.name = "SourceFolder",
        .type = "S72",
        .category = "Identifier",
        .description = "Directory or property holding the source folder"},
       {.name = "DestFolder",
        .type = "s72",
        .category = "Identifier",
        .description = "Directory or property holding the destination folder"},
       {.name = "Options",
        .type = "i2",
        .minValue = 0,
        .maxValue = 1,
        .description = "0 copy, 1 move"}}};
  return schema;
}

Row MoveFileRecord::Cells() const {
  // destFolder and options go in directly, matching their NOT NULL columns; the three TextOrNull
  // fields match the nullable ones.
  return {
      fileKey,    component, TextOrNull(sourceName), TextOrNull(destName), TextOrNull(sourceFolder),
      destFolder, options};
}

const TableSchema& RemoveFileRecord::Schema() {
  // FileName has the WildCardFilename category and may be null; its description says a null name
  // removes the folder itself. InstallMode accepts only the set 1, 2, 3.
  static const TableSchema schema{
      "RemoveFile",
      {{.name = "FileKey",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Row key"},
       {.name = "Component_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Owning component"},
       {.name = "FileName",
        .type = "L255",
        .category = "WildCardFilename",
        .description = "File name or wildcard; null removes the folder"},
       {.name = "DirProperty",
        .type = "s72",
        .category = "Identifier",
        .description = "Directory or property holding the folder"},
       {.name = "InstallMode",
        .type = "i2",
        .set = "1;2;3",
        .description = "1 on install, 2 on removal, 3 both"}}};
  return schema;
}

Row RemoveFileRecord::Cells() const {
  // fileName alone goes through TextOrNull, since dirProperty's s72 column requires a value.
  return {fileKey, component, TextOrNull(fileName), dirProperty, installMode};
}

}  // namespace ziv::msidbwrap
