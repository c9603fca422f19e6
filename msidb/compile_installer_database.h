// Producing the installer database of a build: compile pass, creation with summary
// information and root feature, the script walk, commit, and the path-based finishing edits.
#pragma once

#include <string>

namespace ziv {

class BuildReporter;
class PluginHook;
class RowKeyRegistry;
class WalkState;
struct PluginLists;
struct ProjectData;

struct DatabaseBuildInput {
  std::string databasePath;   // M: build folder + base name + ".msi" (host path)
  std::string programFolder;  // P, trailing separator
  std::string outputFolder;   // O, trailing separator
  bool webBuild = false;
  std::string buildFolder = {};  // never searched for payload files
};

// What one database build reads and fills; the build session owns all of it.
struct DatabaseBuild {
  ProjectData& project;
  const PluginLists& plugins;
  BuildReporter& reporter;
  WalkState& walk;          // emptied first; holds the tables for the later stages
  RowKeyRegistry& rowKeys;  // emptied first; one key per script line
  // Runs plug-in lines; null: the extension library's hook.
  PluginHook* pluginHook = nullptr;
};

inline constexpr const char* kUnableToCreateRootFeature = "Unable to create MSI root feature";
inline constexpr const char* kUnableToFinish =
    "Unable to write the finishing edits of the MSI database";

// The line logged before the error when the wrapper refuses to create the database.
std::string DatabaseRefusedText(const std::string& reason);

// Raises ziv::Error with the message the build log shows after "Error during build: ".
void CompileInstallerDatabase(const DatabaseBuildInput& input, const DatabaseBuild& build);

}  // namespace ziv
