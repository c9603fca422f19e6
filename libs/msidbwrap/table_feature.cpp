/*
 * Declares the Feature and FeatureComponents tables and writes their records as rows. Each
 * Schema() builds its TableSchema once, and each Cells() lists the record's fields in the schema's
 * column order. Feature's nullable text columns (Feature_Parent, Title, Description and
 * Directory_) turn empty texts into null, while its integers are written as they stand.
 */
#include "libs/msidbwrap/table_feature.h"

#include "libs/msidbwrap/record_cells.h"

namespace ziv::msidbwrap {

// Level and Attributes are non-null two-byte integers, with Attributes limited to 0..63. Display
// is nullable in the schema but always receives the record's value, which is 0 by default.
// Directory_ has the category UpperCase and refers to column 1 of Directory.
const TableSchema& FeatureRecord::Schema() {
  static const TableSchema schema{"Feature",
                                  {{.name = "Feature",
                                    .type = "s38",
                                    .key = true,
                                    .category = "Identifier",
                                    .description = "Feature key"},
                                   {.name = "Feature_Parent",
                                    .type = "S38",
                                    .category = "Identifier",
                                    .keyTable = "Feature",
                                    .keyColumn = 1,
                                    .description = "Parent feature"},
                                   {.name = "Title",
                                    .type = "L64",
                                    .category = "Text",
                                    .description = "Short text of the feature"},
                                   {.name = "Description",
                                    .type = "L255",
                                    .category = "Text",
                                    .description = "Longer text of the feature"},
                                   {.name = "Display",
                                    .type = "I2",
                                    .minValue = 0,
                                    .maxValue = kShortMax,
                                    .description = "Display order; 0 hides the feature"},
                                   {.name = "Level",
                                    .type = "i2",
                                    .minValue = 0,
                                    .maxValue = kShortMax,
                                    .description = "Install level"},
                                   {.name = "Directory_",
                                    .type = "S72",
                                    .category = "UpperCase",
                                    .keyTable = "Directory",
                                    .keyColumn = 1,
                                    .description = "Configurable directory of the feature"},
                                   {.name = "Attributes",
                                    .type = "i2",
                                    .minValue = 0,
                                    .maxValue = 63,
                                    .description = "Feature attribute bits"}}};
  return schema;
}

// An empty parent becomes a null Feature_Parent, which makes a top-level feature. A record left at
// its defaults becomes (feature, null, null, null, 0, 1, null, 0).
Row FeatureRecord::Cells() const {
  return {feature, TextOrNull(parent),    TextOrNull(title), TextOrNull(description), display,
          level,   TextOrNull(directory), attributes};
}

// Both columns form the key, so a feature and component pair can be listed only once. A component
// may still belong to several features.
const TableSchema& FeatureComponentsRecord::Schema() {
  static const TableSchema schema{"FeatureComponents",
                                  {{.name = "Feature_",
                                    .type = "s38",
                                    .key = true,
                                    .category = "Identifier",
                                    .keyTable = "Feature",
                                    .keyColumn = 1,
                                    .description = "Feature"},
                                   {.name = "Component_",
                                    .type = "s72",
                                    .key = true,
                                    .category = "Identifier",
                                    .keyTable = "Component",
                                    .keyColumn = 1,
                                    .description = "Component of the feature"}}};
  return schema;
}

Row FeatureComponentsRecord::Cells() const { return {feature, component}; }

}  // namespace ziv::msidbwrap
