// One whole database build of an uncompressed layout, as its own process, so that a
// script can take its wall time, user CPU and peak memory with /usr/bin/time and set them
// against rm -rf + cp -r of the same tree (see msidb_tree_bench.sh).
//   bench_msidb_treebuild <payload folder> <output folder> <program folder>
// The payload folder is installed recursively by one Install Files line.
#include <cstdio>
#include <exception>
#include <string>

#include "msidb/build_reporter.h"
#include "msidb/compile_installer_database.h"
#include "msidb/walk_state.h"
#include "plugins/plugin_lists.h"
#include "project/project_data.h"
#include "project/row_keys.h"

namespace {

class QuietReporter : public ziv::BuildReporter {
 public:
  bool PostLine(const std::string&) override { return true; }
  [[nodiscard]] bool AbortRequested() const override { return false; }
};

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

ziv::ProjectData MakeProject(const std::string& treeFolder) {
  ziv::ProjectData project;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <payload folder> <output folder> <program folder>\n", argv[0]);
    return 2;
  }
  try {
    const std::string output = WithSlash(argv[2]);
    ziv::ProjectData project = MakeProject(WithSlash(argv[1]));
    ziv::PluginLists plugins;
    QuietReporter reporter;
    ziv::WalkState walk;
    ziv::RowKeyRegistry rowKeys;
    const ziv::DatabaseBuildInput input{output + "bench.msi", WithSlash(argv[3]), output, false};
    ziv::CompileInstallerDatabase(input,
                                  ziv::DatabaseBuild{project, plugins, reporter, walk, rowKeys});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "build failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
