// A whole database build of an uncompressed layout for a large payload tree (30,000
// small files in 1,000 folders, one recursive Install Files line), timed against
// `cp -r` of the same tree in the same run. The counter "ratio_to_cp" is the figure to
// watch; the payload copy below data/ is most of the work, as it is for cp.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "msidb/build_reporter.h"
#include "msidb/compile_installer_database.h"
#include "plugins/plugin_lists.h"
#include "project/project_data.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTopFolders = 10;
constexpr int kFoldersPerTop = 100;  // 1,000 folders that hold files
constexpr int kFilesPerFolder = 30;  // 30,000 files

class QuietReporter : public ziv::BuildReporter {
 public:
  bool PostLine(const std::string&) override { return true; }
  [[nodiscard]] bool AbortRequested() const override { return false; }
};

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
        const fs::path folder = tree / ("top" + std::to_string(top)) / ("folder" + std::to_string(sub));
        fs::create_directories(folder);
        for (int file = 0; file < kFilesPerFolder; ++file) {
          // 100 to 4,000 bytes: small files, as a typical application tree has.
          content.assign(100 + static_cast<std::size_t>((top * 7919 + sub * 104729 + file * 1299709) % 3900),
                         static_cast<char>('a' + file % 26));
          std::ofstream(folder / ("file" + std::to_string(file) + ".dat"), std::ios::binary) << content;
        }
      }
    }
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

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
  project.scriptParams = {"K0", "Disk1", "", "FALSE",
                          "K1", treeFolder + "*.*", "TRUE", "[INSTALLDIR]", "FALSE", "FALSE", "FALSE",
                          "FALSE", "FALSE", "FALSE", "FALSE", "FALSE", "FALSE"};
  project.compiledParams = {project.scriptParams};
  return project;
}

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

void BM_UncompressedDatabaseBuild(benchmark::State& state) {
  static Workspace workspace;
  const fs::path copyTarget = workspace.root / "cp-copy";
  const fs::path output = workspace.root / "out/";
  const std::string copyCommand = "cp -r '" + workspace.tree.string() + "' '" + copyTarget.string() + "'";
  double copySeconds = 0;
  double buildSeconds = 0;

  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(copyTarget);
    fs::remove_all(output);
    fs::create_directories(output);
    ::sync();
    const Clock::time_point copyStart = Clock::now();
    if (std::system(copyCommand.c_str()) != 0) state.SkipWithError("cp -r failed");
    copySeconds += Seconds(Clock::now() - copyStart);
    fs::remove_all(copyTarget);
    ziv::ProjectData project = MakeProject(workspace.tree.string() + "/");
    ziv::PluginLists plugins;
    QuietReporter reporter;
    const ziv::DatabaseBuildInput input{(output / "bench.msi").string(), workspace.root.string() + "/",
                                        output.string(), false};
    ::sync();
    state.ResumeTiming();

    const Clock::time_point buildStart = Clock::now();
    ziv::CompileInstallerDatabase(input, project, plugins, reporter);
    buildSeconds += Seconds(Clock::now() - buildStart);
  }
  state.counters["files"] = kTopFolders * kFoldersPerTop * kFilesPerFolder;
  state.counters["cp_seconds"] = copySeconds / static_cast<double>(state.iterations());
  state.counters["ratio_to_cp"] = buildSeconds / copySeconds;
}

BENCHMARK(BM_UncompressedDatabaseBuild)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
