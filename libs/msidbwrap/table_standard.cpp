/*
 * Builds the schemas of the five action sequence tables, the Error table and the ActionText table,
 * and turns their records into row cells in schema order. The sequence tables share one column
 * layout made by SequenceSchema. SequenceRecord therefore picks its schema at run time from the
 * table name it carries, while the other records return one static schema.
 */
#include "libs/msidbwrap/table_standard.h"

#include <map>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/record_cells.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

// Returns a fresh schema by value under the given name. Action is the only key, and Sequence
// accepts values from -4 up to kShortMax.
TableSchema SequenceSchema(const char* name) {
  return {name,
          {{.name = "Action",
            .type = "s72",
            .key = true,
            .category = "Identifier",
            .description = "Action"},
           {.name = "Condition",
            .type = "S255",
            .category = "Condition",
            .description = "Condition of the action"},
           {.name = "Sequence",
            .type = "I2",
            .minValue = -4,
            .maxValue = kShortMax,
            .description = "Position of the action"}}};
}

}  // namespace

const TableSchema& SequenceRecord::Schema() const {
  // The map is filled once, on the first call, by an immediately invoked lambda that holds all
  // five tables, so the reference returned below stays valid for the program's run.
  static const std::map<std::string, TableSchema, std::less<>> schemas = [] {
    std::map<std::string, TableSchema, std::less<>> m;
    for (const char* name : {"InstallExecuteSequence", "InstallUISequence", "AdminExecuteSequence",
                             "AdminUISequence", "AdvtExecuteSequence"}) {
      m.emplace(name, SequenceSchema(name));
    }
    return m;
  }();
  auto it = schemas.find(table);
  // Any other name, the empty one included, counts as an internal error (MSIDBWRAP_E_INTERNAL),
  // not as bad input.
  if (it == schemas.end()) throw WrapError(MSIDBWRAP_E_INTERNAL, "not a sequence table: " + table);
  return it->second;
}

// The cells follow the three columns of SequenceSchema. The condition and the optional sequence go
// to the nullable columns through TextOrNull and IntOrNull.
Row SequenceRecord::Cells() const { return {action, TextOrNull(condition), IntOrNull(sequence)}; }

const TableSchema& ErrorRecord::Schema() {
  // The key is a required i2 integer from 0 to kShortMax, and the message column is nullable.
  static const TableSchema schema{"Error",
                                  {{.name = "Error",
                                    .type = "i2",
                                    .key = true,
                                    .minValue = 0,
                                    .maxValue = kShortMax,
                                    .description = "Error number"},
                                   {.name = "Message",
                                    .type = "L0",
                                    .category = "Template",
                                    .description = "Message template"}}};
  return schema;
}

// The error number goes in unchanged as the key cell, and the message goes through TextOrNull to
// the nullable Message column.
Row ErrorRecord::Cells() const { return {error, TextOrNull(message)}; }

const TableSchema& ActionTextRecord::Schema() {
  static const TableSchema schema{
      "ActionText",
      {{.name = "Action",
        .type = "s72",
        .key = true,
        .category = "Identifier",
        .description = "Action"},
       {.name = "Description", .type = "L64", .category = "Text", .description = "Progress text"},
       {.name = "Template",
        .type = "L128",
        .category = "Template",
        .description = "Progress detail template"}}};
  return schema;
}

// templateText fills the Template column, the third one in the schema above.
Row ActionTextRecord::Cells() const {
  return {action, TextOrNull(description), TextOrNull(templateText)};
}

}  // namespace ziv::msidbwrap
