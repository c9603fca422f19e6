// What the database benchmarks build: a project whose script installs one folder tree,
// and a reporter that neither prints nor cancels.
#pragma once

#include <string>

#include "msidb/build_reporter.h"
#include "project/project_data.h"

namespace ziv::bench {

class QuietReporter : public BuildReporter {
 public:
  bool PostLine(const std::string&) override { return true; }
  [[nodiscard]] bool AbortRequested() const override { return false; }
};

// One web media block, then Install Files of every file below treeFolder (trailing '/'),
// recursively, with every flag off.
inline ProjectData MakeBenchProject(const std::string& treeFolder) {
  ProjectData project;
  project.settings.manufacturer = "Bench";
  project.settings.productName = "Bench";
  project.settings.productValueA = "{0D0A0B0C-1111-2222-3333-444455556666}";
  project.settings.productValueB = "{0D0A0B0C-7777-8888-9999-AAAABBBBCCCC}";
  project.settings.productVersion = "1.0.0";
  project.settings.revisionCode = "{0D0A0B0C-DDDD-EEEE-FFFF-000011112222}";
  project.scriptCommands = {"Web Media Block", "Install Files"};
  project.scriptKeys = {"K0", "K1"};
  project.scriptStates = {"", ""};
  project.scriptMedia = {"", ""};
  project.scriptParams = {"K0",    "Disk1",        "",      "FALSE", "K1",    treeFolder + "*.*",
                          "TRUE",  "[INSTALLDIR]", "FALSE", "FALSE", "FALSE", "FALSE",
                          "FALSE", "FALSE",        "FALSE", "FALSE", "FALSE"};
  project.compiledParams = {project.scriptParams};
  return project;
}

}  // namespace ziv::bench
