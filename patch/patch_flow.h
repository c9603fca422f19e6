// The patch branch of a build: reference databases from the base packages, the patch
// creation properties, the wizard's patch, its cabinet repacked stored and written back.
#pragma once

#include <string>
#include <vector>

#include "project/project_struct.h"

namespace ziv {

class PatchFlowHost;
class TPatchPool;

struct PatchFlowInput {
  std::string outputFolder;               // O, with trailing separator
  std::string upgradedDatabaseName;       // the database's file name, e.g. "app.msi"
  std::string patchPath;                  // P: O + base name + ".msp"
  std::vector<std::string> basePackages;  // host paths, in project order
  std::string programFolder;
  std::string systemTempFolder;
  std::string archivePassword;
};

// Raises ziv::Error with the message the build reports.
void RunPatchFlow(PatchFlowHost& host, const PatchFlowInput& input, const TProjectStruct& settings,
                  TPatchPool& pool);

// The work folder of base package n (1-based): O + "Base Package " + n, no separator.
std::string BasePackageFolder(const std::string& outputFolder, int n);

}  // namespace ziv
