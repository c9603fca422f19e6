// The walk over every script line that gives each line its row key, feature and
// condition and hands it to the compiler of its command.
#pragma once

#include <cstdint>
#include <string>

#include "project/project_data.h"

namespace ziv {

class BuildReporter;
struct PluginLists;

struct ScriptWalkContext {
  std::uint32_t database = 0;     // open wrapper handle
  char* featureBuffer = nullptr;  // 1024 bytes, owned by the caller
  bool notWeb = true;
  std::string databasePath;       // host path of the .msi
  ProjectData& project;
  const PluginLists& plugins;
  BuildReporter& reporter;
};

// Empties the walk state before a database is compiled.
void ResetWalkState();

// Raises ziv::Error on the first failing line.
void WalkScript(const ScriptWalkContext& context);

}  // namespace ziv
