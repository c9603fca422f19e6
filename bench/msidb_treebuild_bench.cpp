// One whole database build of an uncompressed layout, as its own process, so that a
// script can take its wall time, user CPU and peak memory with /usr/bin/time and set them
// against rm -rf + cp -r of the same tree (see msidb_tree_bench.sh).
//   bench_msidb_treebuild <payload folder> <output folder> <program folder>
// The payload folder is installed recursively by one Install Files line.
#include <cstdio>
#include <exception>
#include <string>

#include "bench/bench_project.h"
#include "msidb/compile_installer_database.h"
#include "msidb/walk_state.h"
#include "plugins/plugin_lists.h"
#include "project/project_data.h"
#include "project/row_keys.h"

namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <payload folder> <output folder> <program folder>\n", argv[0]);
    return 2;
  }
  try {
    const std::string output = WithSlash(argv[2]);
    ziv::ProjectData project = ziv::bench::MakeBenchProject(WithSlash(argv[1]));
    ziv::PluginLists plugins;
    ziv::bench::QuietReporter reporter;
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
