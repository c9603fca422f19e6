/*
 * Defines the ServiceInstall and ServiceControl tables and how their records become rows.
 * ServiceInstall describes a service to install and ties it to a component; ServiceControl lists
 * start, stop and delete events for a named service. Each schema is a function-local static built
 * once, and each Cells() returns its values in the schema's column order.
 */
#include "libs/msidbwrap/table_service.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

const TableSchema& ServiceInstallRecord::Schema() {
  // Thirteen columns. StartType is limited to 0 through 4, while ServiceType and ErrorControl take
  // sums of bits up to kLongMax, such as 16 plus 256 = 272 for an interactive own-process service.
  static const TableSchema schema{
      "ServiceInstall",
      {{.name = "ServiceInstall",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Row key"},
       {.name = "Name", .type = "s255", .category = "Formatted", .description = "Service name"},
       {.name = "DisplayName",
        .type = "L255",
        .category = "Formatted",
        .description = "Display name"},
       {.name = "ServiceType",
        .type = "i4",
        .minValue = 0,
        .maxValue = kLongMax,
        .description = "16 own process, 32 shared process, +256 interactive"},
       {.name = "StartType",
        .type = "i4",
        .minValue = 0,
        .maxValue = 4,
        .description = "2 automatic, 3 on demand, 4 disabled"},
       {.name = "ErrorControl",
        .type = "i4",
        .minValue = 0,
        .maxValue = kLongMax,
        .description = "0 ignore, 1 normal, 3 critical, +32768 vital"},
       {.name = "LoadOrderGroup",
        .type = "S255",
        .category = "Formatted",
        .description = "Load order group"},
       {.name = "Dependencies",
        .type = "S255",
        .category = "Formatted",
        .description = "Services or groups that must start first, [~] separated"},
       {.name = "StartName", .type = "S255", .category = "Formatted", .description = "Account"},
       {.name = "Password",
        .type = "S255",
        .category = "Formatted",
        .description = "Account password"},
       {.name = "Arguments", .type = "S255", .category = "Formatted", .description = "Arguments"},
       {.name = "Component_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Component whose key path is the service program"},
       {.name = "Description",
        .type = "L255",
        .category = "Formatted",
        .description = "Description"}}};
  return schema;
}

Row ServiceInstallRecord::Cells() const {
  // The key, name, the three integer codes and component go in directly. The eight remaining text
  // fields may be empty and go through TextOrNull, matching their nullable columns.
  return {serviceInstall,
          name,
          TextOrNull(displayName),
          serviceType,
          startType,
          errorControl,
          TextOrNull(loadOrderGroup),
          TextOrNull(dependencies),
          TextOrNull(startName),
          TextOrNull(password),
          TextOrNull(arguments),
          component,
          TextOrNull(description)};
}

const TableSchema& ServiceControlRecord::Schema() {
  // Event is capped at 187, the sum of the six listed bits 1+2+8+16+32+128. Wait is 0 or 1 and may
  // be null.
  static const TableSchema schema{
      "ServiceControl",
      {{.name = "ServiceControl",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Row key"},
       {.name = "Name", .type = "l255", .category = "Formatted", .description = "Service name"},
       {.name = "Event",
        .type = "i2",
        .minValue = 0,
        .maxValue = 187,
        .description = "Event bits: 1/2/8 start/stop/delete on install, 16/32/128 on removal"},
       {.name = "Arguments",
        .type = "L255",
        .category = "Formatted",
        .description = "Start arguments"},
       {.name = "Wait",
        .type = "I2",
        .minValue = 0,
        .maxValue = 1,
        .description = "1 waits for the service"},
       {.name = "Component_",
        .type = "s72",
        .category = "Identifier",
        .keyTable = "Component",
        .keyColumn = 1,
        .description = "Owning component"}}};
  return schema;
}

Row ServiceControlRecord::Cells() const {
  // arguments is the only field here passed through TextOrNull; the other five go in as they are.
  return {serviceControl, name, event, TextOrNull(arguments), wait, component};
}

}  // namespace ziv::msidbwrap
