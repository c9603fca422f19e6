/*
 * Defines the column layouts of the File, SelfReg and Media tables and turns each record into a
 * row. Each Schema() builds its TableSchema once, in a function-local static, and returns a
 * reference to it, so the column order, types and _Validation data stay fixed for the run. Each
 * Cells() lists the record's fields in exactly that column order, because the insert statement
 * binds one parameter per column by position. Text fields that may be empty go through TextOrNull,
 * and the optional cost goes through IntOrNull.
 */
#include "libs/msidbwrap/table_file.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& FileRecord::Schema() {
  // File is the only key column. Component_ points at the first column of Component, and Version
  // points back into this table's own first column. The upper-case types (S72, S20, I2) mark the
  // columns that may be null.
  static const TableSchema schema{
      "File",
      {{.name = "File",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "File key; the file reference handed back to the caller"},
       {.name = "Component_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Component that installs the file"},
       {.name = "FileName",
        .type = "l255",
        .category = "Filename",
        .description = "short|long name on the target"},
       {.name = "FileSize",
        .type = "i4",
        .minValue = 0,
        .maxValue = kLongMax,
        .description = "Size in bytes"},
       {.name = "Version",
        .type = "S72",
        .category = "Version",
        .keyTable = "File",
        .keyColumn = 1,
        .description = "Version of a versioned file"},
       {.name = "Language",
        .type = "S20",
        .category = "Language",
        .description = "Language identifiers"},
       {.name = "Attributes",
        .type = "I2",
        .minValue = 0,
        .maxValue = kShortMax,
        .description = "File attribute bits"},
       {.name = "Sequence",
        .type = "i4",
        .minValue = 1,
        .maxValue = kLongMax,
        .description = "Position on the media"}}};
  return schema;
}

Row FileRecord::Cells() const {
  // Eight cells for eight columns. Only version and language go through TextOrNull; attributes is
  // passed as its plain int32_t even though its column is I2.
  return {file,       component, fileName, fileSize, TextOrNull(version), TextOrNull(language),
          attributes, sequence};
}

const TableSchema& SelfRegRecord::Schema() {
  // SelfReg is keyed by the file alone, so a file can appear in it at most once. Cost is nullable,
  // which fits the optional cost field.
  static const TableSchema schema{"SelfReg",
                                  {{.name = "File_",
                                    .type = "s72",
                                    .key = true,
                                    .category = "Identifier",
                                    .keyTable = "File",
                                    .keyColumn = 1,
                                    .description = "Self-registering file"},
                                   {.name = "Cost",
                                    .type = "I2",
                                    .minValue = 0,
                                    .maxValue = kShortMax,
                                    .description = "Registration cost"}}};
  return schema;
}

// Two cells in column order: the file key unchanged, then the optional cost through IntOrNull.
Row SelfRegRecord::Cells() const { return {file, IntOrNull(cost)}; }

const TableSchema& MediaRecord::Schema() {
  // DiskId runs from 1 to kShortMax and LastSequence from 0 to kLongMax. Cabinet may be null; the
  // header reads an empty cabinet as files lying uncompressed beside the database.
  static const TableSchema schema{
      "Media",
      {{.name = "DiskId",
        .type = "i2",
        .key = true,
        .minValue = 1,
        .maxValue = kShortMax,
        .description = "Disk number"},
       {.name = "LastSequence",
        .type = "i4",
        .minValue = 0,
        .maxValue = kLongMax,
        .description = "Sequence of the last file on the disk"},
       {.name = "DiskPrompt",
        .type = "L64",
        .category = "Text",
        .description = "Disk name shown when asking for the disk"},
       {.name = "Cabinet",
        .type = "S255",
        .category = "Cabinet",
        .description = "Cabinet holding the disk's files; null: uncompressed"},
       {.name = "VolumeLabel", .type = "S32", .category = "Text", .description = "Volume label"},
       {.name = "Source",
        .type = "S72",
        .category = "Property",
        .description = "Source property"}}};
  return schema;
}

Row MediaRecord::Cells() const {
  // The two numbers go in directly, and each of the four text fields after them goes through
  // TextOrNull, matching the nullable DiskPrompt, Cabinet, VolumeLabel and Source columns (L64,
  // S255, S32, S72).
  return {diskId,
          lastSequence,
          TextOrNull(diskPrompt),
          TextOrNull(cabinet),
          TextOrNull(volumeLabel),
          TextOrNull(source)};
}

}  // namespace ziv::msidbwrap
