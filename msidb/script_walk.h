// The walk over every script line that gives each line its row key, feature and
// condition and hands it to the compiler of its command.
#pragma once

#include <cstdint>
#include <string>

#include "project/project_data.h"

namespace ziv {

class BuildReporter;
class PluginHook;
class RowKeyRegistry;
class WalkState;
struct PluginLists;

struct ScriptWalkContext {
  std::uint32_t database = 0;     // open wrapper handle
  char* featureBuffer = nullptr;  // 1024 bytes, owned by the caller
  bool notWeb = true;
  std::string databasePath;  // host path of the .msi
  ProjectData& project;      // fields come from project.compiledParams
  const PluginLists& plugins;
  BuildReporter& reporter;
  WalkState& walk;          // the build's walk tables, filled line by line
  RowKeyRegistry& rowKeys;  // the build's row keys, one per line
  // Where payload copies go below "data/" (trailing separator); empty: the folder of
  // the database.
  std::string outputFolder = {};
  // The compile-time entry of command plug-ins; without one a plug-in line gets its row
  // key and nothing else.
  PluginHook* pluginHook = nullptr;
  // The build folder: the payload search never enters it.
  std::string buildFolder = {};

  [[nodiscard]] std::string OutputFolder() const;
};

// Raises ziv::Error on the first failing line. The walk state holds the tables for the
// later stages afterwards, also after a failure.
void WalkScript(const ScriptWalkContext& context);

}  // namespace ziv
