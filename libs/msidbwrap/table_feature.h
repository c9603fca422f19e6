// The Feature table and FeatureComponents, which ties components to features.
#pragma once

#include <cstdint>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct FeatureRecord {
  std::string feature;
  std::string parent;  // empty: a top-level feature
  std::string title;
  std::string description;
  int32_t display = 0;  // 0 hides the feature
  int32_t level = 1;
  std::string directory;  // empty: not configurable
  int32_t attributes = 0;

  static const TableSchema& Schema();
  Row Cells() const;
};

struct FeatureComponentsRecord {
  std::string feature;
  std::string component;

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
