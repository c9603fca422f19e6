// Compressing a 200 MB mixed folder at level "3" through ArchiveCreate, timed against
// the bare 7zz command with the same switches on the same folder, in the same run. Each
// iteration runs both (alternating which goes first); the counter "ratio_to_7zz" is the
// figure to watch. "cpu_ratio_to_7zz" compares the processor time of the 7-Zip processes
// (ours and the bare one), which stays meaningful on a machine busy with other work.
// Takes minutes: run by hand (bench/archive_bench.sh), never in CI.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/archive_operations.h"
#include "archive/compression_switches.h"
#include "libs/sevenzip/switch_translation.h"
#include "platform/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMiB = 1 << 20;

// A folder like a real setup's payload: text and documents, executables, incompressible
// media, highly repetitive data and many small files. Sizes in MiB.
constexpr std::size_t kTextMiB = 60;
constexpr std::size_t kRandomMiB = 55;
constexpr std::size_t kExecutableMiB = 50;
constexpr std::size_t kRepetitiveMiB = 30;
constexpr int kSmallFiles = 2000;  // 2 KiB each, about 4 MiB

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void MakeMixedFolder(const fs::path& folder) {
  std::mt19937_64 random(20240501);
  static const char* const kWords[] = {"install ",   "feature ",  "component ", "registry ",
                                       "shortcut ",  "folder ",   "value ",     "\r\n",
                                       "condition ", "property ", "1.0.0 ",     "Program Files "};
  for (std::size_t i = 0; i < kTextMiB * 4; ++i) {  // 256 KiB text files
    std::string text;
    text.reserve(256 * 1024);
    while (text.size() < 256 * 1024) text += kWords[random() % 12];
    Write(
        folder / "docs" / ("part" + std::to_string(i / 40)) / ("doc" + std::to_string(i) + ".txt"),
        text);
  }
  for (std::size_t i = 0; i < kRandomMiB / 5; ++i) {  // 5 MiB media files
    std::string bytes(5 * kMiB, '\0');
    for (std::size_t j = 0; j + 8 <= bytes.size(); j += 8) {
      const uint64_t value = random();
      std::memcpy(&bytes[j], &value, 8);
    }
    Write(folder / "media" / ("clip" + std::to_string(i) + ".bin"), bytes);
  }
  // Real x86-64 code, where the branch filter matters: the system's own programs.
  std::size_t copied = 0;
  std::vector<fs::path> programs;
  for (const auto& entry : fs::directory_iterator("/usr/bin")) {
    const auto size = entry.is_regular_file() ? entry.file_size() : 0;
    if (size > 16 * 1024 && size < 4 * kMiB) programs.push_back(entry.path());
  }
  std::sort(programs.begin(), programs.end());
  for (std::size_t i = 0; !programs.empty(); ++i) {
    const fs::path& source = programs[i % programs.size()];
    if (copied + fs::file_size(source) > kExecutableMiB * kMiB) break;
    const fs::path target =
        folder / "bin" / (source.filename().string() + std::to_string(i) + ".exe");
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    copied += fs::file_size(target);
  }
  for (std::size_t i = 0; i < kRepetitiveMiB / 3; ++i) {  // 3 MiB tables and images
    std::string bytes(3 * kMiB, '\0');
    for (std::size_t j = 0; j < bytes.size(); ++j) bytes[j] = static_cast<char>((j / 4096 + i) % 7);
    Write(folder / "data" / ("table" + std::to_string(i) + ".dat"), bytes);
  }
  for (int i = 0; i < kSmallFiles; ++i) {
    std::string bytes(2048, '\0');
    for (char& c : bytes) c = static_cast<char>('a' + random() % 26);
    Write(folder / "small" / ("s" + std::to_string(i % 20)) / ("f" + std::to_string(i) + ".ini"),
          bytes);
  }
}

struct Workspace {
  fs::path root;
  fs::path folder;
  bool owned = false;

  Workspace() {
    // A folder made by an earlier run can be reused (ZIV_ARCHIVE_BENCH_FOLDER).
    if (const char* given = std::getenv("ZIV_ARCHIVE_BENCH_FOLDER"); given && *given) {
      folder = given;
      root = folder.parent_path();
      if (!fs::exists(folder)) MakeMixedFolder(folder);
      return;
    }
    std::string pattern = (fs::temp_directory_path() / "ziv-archive-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    folder = root / "payload";
    owned = true;
    MakeMixedFolder(folder);
  }
  ~Workspace() {
    std::error_code ignored;
    if (owned) fs::remove_all(root, ignored);
  }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Processor time of the children this process has waited for so far.
double ChildCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

Timing TimeArchiveCreate(const Workspace& work, const fs::path& archive,
                         const std::string& switches) {
  fs::remove(archive);
  const std::vector<std::string> masks = {work.folder.string() + "\\*.*"};
  const double cpuBefore = ChildCpuSeconds();
  const auto start = Clock::now();
  const ziv::ArchiveResult result =
      ziv::ArchiveCreate(archive.string(), "", switches, nullptr, masks, {});
  const auto elapsed = Clock::now() - start;
  if (!result.success) throw std::runtime_error("ArchiveCreate failed: " + result.errorText);
  return {Seconds(elapsed), ChildCpuSeconds() - cpuBefore};
}

// 7zz as someone would type it: the same (translated) switches, the folder's contents.
Timing TimeBareSevenZip(const Workspace& work, const fs::path& archive,
                        const std::string& switches) {
  fs::remove(archive);
  const ziv::sevenzip::TranslatedSwitches methods = ziv::sevenzip::TranslateSwitches(switches);
  ziv::ChildProcessOptions options;
  options.argv = {"7zz", "a", "-t7z"};
  options.argv.insert(options.argv.end(), methods.arguments.begin(), methods.arguments.end());
  options.argv.push_back(archive.string());
  options.argv.push_back(work.folder.string() + "/*");
  options.output = ziv::ChildStream::kNull;
  options.errors = ziv::ChildStream::kNull;
  const double cpuBefore = ChildCpuSeconds();
  const auto start = Clock::now();
  ziv::ChildProcess child(options);
  const int exitCode = child.Wait();
  const auto elapsed = Clock::now() - start;
  if (exitCode != 0)
    throw std::runtime_error("7zz failed with exit code " + std::to_string(exitCode));
  return {Seconds(elapsed), ChildCpuSeconds() - cpuBefore};
}

void BM_ArchiveCreateLevel3AgainstBare7zz(benchmark::State& state) {
  static const Workspace work;
  const std::string switches = ziv::CompressionSwitches("3");
  const fs::path oursArchive = work.root / "ours.7z";
  const fs::path bareArchive = work.root / "bare.7z";
  Timing oursTotal;
  Timing bareTotal;
  int round = 0;
  for (auto _ : state) {
    Timing ours;
    Timing bare;
    if (round++ % 2 == 0) {
      bare = TimeBareSevenZip(work, bareArchive, switches);
      ours = TimeArchiveCreate(work, oursArchive, switches);
    } else {
      ours = TimeArchiveCreate(work, oursArchive, switches);
      bare = TimeBareSevenZip(work, bareArchive, switches);
    }
    state.SetIterationTime(ours.wall);
    oursTotal.wall += ours.wall;
    oursTotal.cpu += ours.cpu;
    bareTotal.wall += bare.wall;
    bareTotal.cpu += bare.cpu;
  }
  using benchmark::Counter;
  state.counters["ours_s"] = Counter(oursTotal.wall, Counter::kAvgIterations);
  state.counters["bare_7zz_s"] = Counter(bareTotal.wall, Counter::kAvgIterations);
  state.counters["ratio_to_7zz"] = oursTotal.wall / bareTotal.wall;
  state.counters["ours_cpu_s"] = Counter(oursTotal.cpu, Counter::kAvgIterations);
  state.counters["bare_cpu_s"] = Counter(bareTotal.cpu, Counter::kAvgIterations);
  state.counters["cpu_ratio_to_7zz"] = oursTotal.cpu / bareTotal.cpu;
  state.counters["archive_MiB"] = static_cast<double>(fs::file_size(oursArchive)) / kMiB;
  state.counters["bare_archive_MiB"] = static_cast<double>(fs::file_size(bareArchive)) / kMiB;
}
BENCHMARK(BM_ArchiveCreateLevel3AgainstBare7zz)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
