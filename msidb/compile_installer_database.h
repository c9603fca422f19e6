// Producing the installer database of a build: compile pass, creation with summary
// information and root feature, the script walk, commit, and the path-based finishing edits.
#pragma once

#include <string>

namespace ziv {

class BuildReporter;
struct PluginLists;
struct ProjectData;

struct DatabaseBuildInput {
  std::string databasePath;   // M: build folder + base name + ".msi" (host path)
  std::string programFolder;  // P, trailing separator
  std::string outputFolder;   // O, trailing separator
  bool webBuild = false;
};

// Raises ziv::Error with the message the build log shows after "Error during build: ".
void CompileInstallerDatabase(const DatabaseBuildInput& input, ProjectData& project,
                              const PluginLists& plugins, BuildReporter& reporter);

}  // namespace ziv
