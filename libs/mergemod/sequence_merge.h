// The module's sequence tables (ModuleInstallExecuteSequence and the others) merged into
// the database's standard sequence tables.
#pragma once

#include <string>

#include "libs/mergemod/msi_access.h"

namespace ziv::mergemod {

// The module's table that carries a standard sequence table's actions, if the name is one.
[[nodiscard]] bool IsModuleSequenceTable(const std::string& table);

// An action with a sequence number keeps it; one with a base action goes right after
// (After = 1) or right before it, in a free number between the base and its neighbour in
// the database. An action the database already sequences keeps the database's place.
void MergeSequences(Database& database, Database& module);

}  // namespace ziv::mergemod
