// One install command of the script, gathered from the parallel lists of the loaded
// project; its fields are read through the compiled parameter collection.
#pragma once

#include <string>

#include "project/field_lookup.h"
#include "project/project_data.h"

namespace ziv {

struct ScriptLine {
  int index = 0;          // script line number, counted from 0
  std::string command;
  std::string key;        // names the line's parameter block
  std::string state;      // "C": commented out
  std::string media;

  [[nodiscard]] bool IsCommented() const { return state == "C"; }
  // Field k (1-based) of the line.
  [[nodiscard]] std::string Field(const FieldLookup& fields, int k) const { return fields.Field(key, k); }
};

// Raises the list index error for a line number outside the script.
ScriptLine ScriptLineAt(const ProjectData& project, int index);

// A new identifier in registry form: braced, upper case, 38 characters.
std::string NewIdentifier();

}  // namespace ziv
