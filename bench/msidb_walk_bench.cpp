// A whole database build of an uncompressed layout for a large payload tree (30,000
// small files in 1,000 folders, one recursive Install Files line), timed against
// `cp -r` of the same tree in the same run; the counter "ratio_to_cp" is the figure to
// watch. The second benchmark times only the part between creating and committing the
// database (the script walk with its wrapper calls and payload copies), so the cost of
// the edits made to the closed database afterwards can be told apart.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "libs/msidbwrap/msidbwrap.h"
#include "bench/bench_project.h"
#include "msidb/compile_installer_database.h"
#include "msidb/script_walk.h"
#include "msidb/walk_state.h"
#include "plugins/plugin_lists.h"
#include "project/project_data.h"
#include "project/row_keys.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFoldersPerTop = 100;
constexpr int kFilesPerFolder = 30;

// 1,000 folders that hold files (30,000 files) unless ZIV_BENCH_FOLDERS asks for another
// count, rounded up to whole hundreds, so that growth with the payload can be profiled.
int TopFolders() {
  const char* wanted = std::getenv("ZIV_BENCH_FOLDERS");
  const int folders = wanted != nullptr ? std::atoi(wanted) : 0;
  return folders > 0 ? (folders + kFoldersPerTop - 1) / kFoldersPerTop : 10;
}
const int kTopFolders = TopFolders();

struct Workspace {
  fs::path root;
  fs::path tree;

  Workspace() {
    std::string pattern = (fs::temp_directory_path() / "ziv-walk-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    tree = root / "tree";
    std::string content;
    for (int top = 0; top < kTopFolders; ++top) {
      for (int sub = 0; sub < kFoldersPerTop; ++sub) {
        const fs::path folder =
            tree / ("top" + std::to_string(top)) / ("folder" + std::to_string(sub));
        fs::create_directories(folder);
        for (int file = 0; file < kFilesPerFolder; ++file) {
          // 100 to 4,000 bytes: small files, as a typical application tree has.
          content.assign(
              100 + static_cast<std::size_t>((top * 7919 + sub * 104729 + file * 1299709) % 3900),
              static_cast<char>('a' + file % 26));
          std::ofstream(folder / ("file" + std::to_string(file) + ".dat"), std::ios::binary)
              << content;
        }
      }
    }
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

Workspace& SharedWorkspace() {
  static Workspace workspace;
  return workspace;
}

// Runs cp -r of the tree and answers how long it took.
double TimeCopy(benchmark::State& state, const Workspace& workspace) {
  const fs::path copyTarget = workspace.root / "cp-copy";
  const std::string copyCommand =
      "cp -r '" + workspace.tree.string() + "' '" + copyTarget.string() + "'";
  fs::remove_all(copyTarget);
  ::sync();
  const Clock::time_point copyStart = Clock::now();
  if (std::system(copyCommand.c_str()) != 0) state.SkipWithError("cp -r failed");
  const double seconds = Seconds(Clock::now() - copyStart);
  fs::remove_all(copyTarget);
  return seconds;
}

// The three binaries the build embeds from the program folder, so their edits are timed too.
void WriteProgramFolderBinaries(const fs::path& programFolder) {
  fs::create_directories(programFolder / "interop");
  for (const char* name : {"actex.dll", "interop/actad.dll", "interop/actadv.dll"}) {
    std::ofstream(programFolder / name, std::ios::binary) << std::string(16 * 1024, 'M');
  }
}

void BM_UncompressedDatabaseBuild(benchmark::State& state) {
  Workspace& workspace = SharedWorkspace();
  const fs::path output = workspace.root / "out/";
  WriteProgramFolderBinaries(workspace.root);
  double copySeconds = 0;
  double buildSeconds = 0;

  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(output);
    fs::create_directories(output);
    copySeconds += TimeCopy(state, workspace);
    ziv::ProjectData project = ziv::bench::MakeBenchProject(workspace.tree.string() + "/");
    ziv::PluginLists plugins;
    ziv::bench::QuietReporter reporter;
    const ziv::DatabaseBuildInput input{(output / "bench.msi").string(),
                                        workspace.root.string() + "/", output.string(), false};
    ::sync();
    state.ResumeTiming();

    const Clock::time_point buildStart = Clock::now();
    ziv::WalkState walk;
    ziv::RowKeyRegistry rowKeys;
    ziv::CompileInstallerDatabase(input,
                                  ziv::DatabaseBuild{project, plugins, reporter, walk, rowKeys});
    buildSeconds += Seconds(Clock::now() - buildStart);
  }
  state.counters["files"] = kTopFolders * kFoldersPerTop * kFilesPerFolder;
  state.counters["cp_seconds"] = copySeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_cp"] = buildSeconds / copySeconds;
}

void BM_ScriptWalkToCommit(benchmark::State& state) {
  Workspace& workspace = SharedWorkspace();
  const fs::path output = workspace.root / "out/";
  const std::string databasePath = (output / "bench.msi").string();
  double copySeconds = 0;
  double walkSeconds = 0;

  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(output);
    fs::create_directories(output);
    copySeconds += TimeCopy(state, workspace);
    ziv::ProjectData project = ziv::bench::MakeBenchProject(workspace.tree.string() + "/");
    ziv::PluginLists plugins;
    ziv::bench::QuietReporter reporter;
    std::array<char, MSIDBWRAP_BUFFER_SIZE> featureBuffer{};
    ::sync();
    state.ResumeTiming();

    const Clock::time_point walkStart = Clock::now();
    std::uint32_t database = 0;
    MSIDBWrap_CreateMSIDatabaseWithInfo(databasePath.c_str(), &database, "Bench", "Bench",
                                        project.settings.productValueA.c_str(), "1.0.0", "1033",
                                        project.settings.productValueB.c_str());
    ziv::WalkState walk;
    ziv::RowKeyRegistry rowKeys;
    ziv::WalkScript(ziv::ScriptWalkContext{database, featureBuffer.data(), true, databasePath,
                                           project, plugins, reporter, walk, rowKeys});
    if (MSIDBWrap_CloseMSIDatabase(database) != 0) state.SkipWithError("commit failed");
    walkSeconds += Seconds(Clock::now() - walkStart);
  }
  state.counters["cp_seconds"] = copySeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_cp"] = walkSeconds / copySeconds;
}

BENCHMARK(BM_ScriptWalkToCommit)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UncompressedDatabaseBuild)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
