// Writing a large installer database through the wrapper: 30,000 files in features,
// components and folders as Install Files lines produce them, then the commit.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "libs/msidbwrap/msidbwrap.h"

namespace {

// kFiles / kLines gives 100 files per Install Files line, so 300 lines of 100 files make the
// 30,000.
constexpr int kFiles = 30000;
constexpr int kLines = 300;

// range(0): files per target folder (1 puts every file in a folder of its own).
void BM_WriteThirtyThousandFiles(benchmark::State& state) {
  // With 100, all of a line's files land in sub0; with 10, sub0 to sub9 hold ten each; with 1, the
  // files go to sub0 through sub99.
  const int filesPerFolder = static_cast<int>(state.range(0));
  std::string folder = (std::filesystem::temp_directory_path() / "msidbwrap-bench-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX of folder in place, so afterwards folder names the folder
  // it made.
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = folder + "/bench.msi";
  char buffer[MSIDBWRAP_BUFFER_SIZE];
  char reference[MSIDBWRAP_BUFFER_SIZE];
  for (auto _ : state) {
    uint32_t db = 0;
    // Any result up to MSIDBWRAP_CREATED_OVER_EXISTING is accepted, so every iteration after the
    // first writes over the database that the previous one committed at the same path.
    if (MSIDBWrap_CreateMSIDatabaseWithInfo(path.c_str(), &db, "Korvantis", "Bench",
                                            "{0F6B3C2A-1D4E-4B5F-8A9C-112233445566}", "1.0", "1033",
                                            "") > MSIDBWRAP_CREATED_OVER_EXISTING) {
      state.SkipWithError("cannot create the database");
      return;
    }
    MSIDBWrap_CreateFeature(db, "FEATURE_ID", "", 1, buffer);
    int file = 0;
    for (int line = 0; line < kLines; ++line) {
      const std::string key = "IFKEY" + std::to_string(line);
      const std::string feature = "F" + key;
      const std::string condition = "A" + key + " = \"TRUE\"";
      MSIDBWrap_CreateFeature(db, feature.c_str(), feature.c_str(), 1, buffer);
      // Every file installed through this context belongs to the line's feature and is guarded by
      // its condition.
      ActionContext context{db, feature.c_str(), condition.c_str(), 64};
      for (int i = 0; i < kFiles / kLines; ++i, ++file) {
        const std::string sub = "sub" + std::to_string(i / filesPerFolder);
        const std::string name = "file" + std::to_string(i) + (i % 3 == 0 ? ".dll" : ".txt");
        const std::string source = "DISK1\\" + key + "\\" + sub + "\\" + name;
        const std::string destination = "$P" + key + "_1$\\" + sub;
        // Sizes of 1000 plus the running file number differ for every file; every third file is a
        // .dll and gets a version number.
        FileInfoRecord info{static_cast<uint64_t>(1000 + file), i % 3 == 0 ? "1.0.0.0" : "0.0.0.0",
                            0};
        if (MSIDBWrap_InstallFile(&context, 1, source.c_str(), destination.c_str(), &info, "", 0,
                                  reference) != MSIDBWRAP_OK) {
          state.SkipWithError("InstallFile failed");
          return;
        }
      }
    }
    if (MSIDBWrap_CloseMSIDatabase(db) != MSIDBWRAP_OK) {
      state.SkipWithError("commit failed");
      return;
    }
  }
  // kIsIterationInvariantRate multiplies by the iteration count and divides by the measured time,
  // giving files per second.
  state.counters["files/s"] = benchmark::Counter(static_cast<double>(kFiles),
                                                 benchmark::Counter::kIsIterationInvariantRate);
  // Size of the database committed by the last iteration.
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_WriteThirtyThousandFiles)
    ->Arg(100)
    ->Arg(10)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
