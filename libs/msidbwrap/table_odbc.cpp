/*
 * Defines the four ODBC tables and how their records become rows. ODBCDriver and ODBCDataSource
 * each carry a component and a description. ODBCAttribute and ODBCSourceAttribute hang name/value
 * pairs off them, keyed by the parent row plus the attribute name. Schemas are built once in
 * function-local statics, and every Cells() lists its values in the schema's column order, because
 * the insert statement binds them by position.
 */
#include "libs/msidbwrap/table_odbc.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& OdbcDriverRecord::Schema() {
  // Driver is this table's own row key. File_ and File_Setup both point into the File table's
  // first column, but only File_Setup may be null.
  static const TableSchema schema{"ODBCDriver",
                                  {{.name = "Driver",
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
                                   {.name = "Description",
                                    .type = "s255",
                                    .category = "Text",
                                    .description = "Driver description"},
                                   {.name = "File_",
                                    .type = "s72",
                                    .category = "Identifier",
                                    .keyTable = "File",
                                    .keyColumn = 1,
                                    .description = "Driver file"},
                                   {.name = "File_Setup",
                                    .type = "S72",
                                    .category = "Identifier",
                                    .keyTable = "File",
                                    .keyColumn = 1,
                                    .description = "Setup file"}}};
  return schema;
}

Row OdbcDriverRecord::Cells() const {
  // description goes in directly because its s255 column is NOT NULL; only fileSetup may be empty,
  // and it goes through TextOrNull.
  return {driver, component, description, file, TextOrNull(fileSetup)};
}

const TableSchema& OdbcAttributeRecord::Schema() {
  // The key is Driver_ plus Attribute, so a driver carries each attribute name once. Attribute is
  // up to 40 characters here, while ODBCSourceAttribute allows 32.
  static const TableSchema schema{
      "ODBCAttribute",
      {{.name = "Driver_",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .keyTable = "ODBCDriver",
        .keyColumn = 1,
        .description = "Driver"},
       {.name = "Attribute",
        .type = "s40",
        .key = true,
        .category = "Text",
        .description = "Attribute name"},
       {.name = "Value", .type = "L255", .category = "Text", .description = "Attribute value"}}};
  return schema;
}

// Only the value is nullable, so an attribute can be stored with no value.
Row OdbcAttributeRecord::Cells() const { return {driver, attribute, TextOrNull(value)}; }

const TableSchema& OdbcDataSourceRecord::Schema() {
  // Registration is limited to 0 and 1, and both description columns are NOT NULL.
  static const TableSchema schema{"ODBCDataSource",
                                  {{.name = "DataSource",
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
                                   {.name = "Description",
                                    .type = "s255",
                                    .category = "Text",
                                    .description = "Data source name"},
                                   {.name = "DriverDescription",
                                    .type = "s255",
                                    .category = "Text",
                                    .description = "Driver description"},
                                   {.name = "Registration",
                                    .type = "i2",
                                    .minValue = 0,
                                    .maxValue = 1,
                                    .description = "0 per machine, 1 per user"}}};
  return schema;
}

Row OdbcDataSourceRecord::Cells() const {
  // All five values go in directly because none of these columns is nullable; registration stays 0
  // (per machine) unless it is set.
  return {dataSource, component, description, driverDescription, registration};
}

const TableSchema& OdbcSourceAttributeRecord::Schema() {
  // Keyed by DataSource_ plus Attribute; DataSource_ points at the first column of ODBCDataSource.
  static const TableSchema schema{
      "ODBCSourceAttribute",
      {{.name = "DataSource_",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .keyTable = "ODBCDataSource",
        .keyColumn = 1,
        .description = "Data source"},
       {.name = "Attribute",
        .type = "s32",
        .key = true,
        .category = "Text",
        .description = "Attribute name"},
       {.name = "Value", .type = "L255", .category = "Text", .description = "Attribute value"}}};
  return schema;
}

// Same shape as the driver attribute row: only the value goes through TextOrNull.
Row OdbcSourceAttributeRecord::Cells() const { return {dataSource, attribute, TextOrNull(value)}; }

}  // namespace ziv::msidbwrap
