// What a module says about itself and other modules: its signature, the modules it
// needs and the modules it cannot be merged with.
#pragma once

#include <string>

#include "libs/mergemod/msi_access.h"

namespace ziv::mergemod {

struct ModuleIdentity {
  std::string id;
  int32_t language = 0;
  std::string version;
};

// Raises MergeError with the reason when the module cannot be merged into the database.
ModuleIdentity CheckModule(Database& database, Database& module);

// Compares dotted version texts number by number; -1, 0 or 1.
int CompareVersions(const std::string& a, const std::string& b);

}  // namespace ziv::mergemod
