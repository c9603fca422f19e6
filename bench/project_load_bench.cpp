// Loading a large project: project file, a 100,000-line script with include scripts
// and conditional blocks, and the compile pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "project/field_lookup.h"
#include "project/project_loader.h"
#include "project/row_keys.h"

namespace {

// The loop in WriteProject counts entries, and a conditional block adds five at once, so a script
// can end up to four entries over this figure.
constexpr int kScriptLines = 100000;
constexpr int kIncludeEvery = 100;  // one line in 100 includes a three-line include script

// Creates a unique folder under the system temporary folder and deletes it with its contents when
// destroyed. Path() ends in '/', so file names can be appended directly.
class BenchFolder {
 public:
  BenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ziv-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
  }
  ~BenchFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove_all(path_, ec);
  }
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// One script line: its command name and its field values in order.
struct Line {
  std::string command;
  std::vector<std::string> fields;
};

// Writes the script's sections, each closed by a "$" line: the commands, one key per line, each
// key again followed by that line's fields, a per-line letter ("C" when i % 50 == 7, otherwise
// "A"), and one empty line per line.
void WriteScript(const std::string& path, const std::vector<Line>& lines,
                 const std::string& keyPrefix) {
  std::ofstream out(path, std::ios::binary);
  // With prefix "M" and i = 12, this gives "{M12-0000-0000-0000-000000000000}". The different
  // prefixes keep the include script's keys apart from the main script's.
  const auto key = [&](std::size_t i) {
    return "{" + keyPrefix + std::to_string(i) + "-0000-0000-0000-000000000000}";
  };
  for (const auto& line : lines) out << line.command << "\r\n";
  out << "$\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) out << key(i) << "\r\n";
  out << "$\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out << key(i) << "\r\n";
    for (const auto& field : lines[i].fields) out << field << "\r\n";
  }
  out << "$\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) out << (i % 50 == 7 ? "C" : "A") << "\r\n";
  out << "$\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) out << "\r\n";
  out << "$\r\n";
}

// A script of scriptLines lines mixing install commands, conditional blocks on
// BUILDMODE and include lines.
void WriteProject(const std::string& folder, int scriptLines) {
  std::vector<Line> lines;
  lines.reserve(static_cast<std::size_t>(scriptLines));
  // n is the current entry count, not a loop index. For n = 0 an include line is added. For n = 1
  // a five-entry block is added, so n jumps to 6. The next block starts at n = 21.
  while (static_cast<int>(lines.size()) < scriptLines) {
    const int n = static_cast<int>(lines.size());
    if (n % kIncludeEvery == 0) {
      lines.push_back({"Include Script", {"common"}});
    } else if (n % 20 == 1) {
      lines.push_back(
          {"Compiler Variable If", {"BUILDMODE", "0", n % 40 == 1 ? "SFX" : "CD", "FALSE"}});
      lines.push_back(
          {"Create Folder", {"[ProgramFilesFolder]#VENDOR#\\Folder " + std::to_string(n)}});
      lines.push_back({"Compiler Variable Else", {}});
      lines.push_back({"Create Folder", {"[AppDataFolder]Other " + std::to_string(n)}});
      lines.push_back({"Compiler Variable End", {}});
    } else {
      lines.push_back({"Write Registry",
                       {"Software\\#VENDOR#\\Key" + std::to_string(n), "1", "Value", "#VERSION#",
                        "", "FALSE", ""}});
    }
  }
  // The "common" field of each Include Script line and the final "common.vel" entry of the project
  // file both refer to this three-line script.
  WriteScript(folder + "big.vel", lines, "M");
  WriteScript(folder + "common.vel",
              {{"Create Folder", {"[TempFolder]common"}},
               {"Set Environment", {"PATH", "", "0", "0", "FALSE", "FALSE"}},
               {"Delete Files", {"[TempFolder]", "*.tmp", "FALSE", "FALSE"}}},
              "I");

  // The project file lists its entries in a fixed order, each ended by CRLF. The first names the
  // main script.
  std::ofstream project(folder + "big.mpr", std::ios::binary);
  const char* kProjectLines[] = {"big.vel",
                                 "$",
                                 "$",
                                 "$",
                                 "$",
                                 "1",
                                 "4",
                                 "TRUE",
                                 "",
                                 "Vendor",
                                 "Big product",
                                 "{0}",
                                 "",
                                 "1.0.0",
                                 "English",
                                 "",
                                 "",
                                 "",
                                 "",
                                 "{1}",
                                 "",
                                 "",
                                 "",
                                 "",
                                 "",
                                 "FALSE",
                                 "",
                                 "FALSE",
                                 "FALSE",
                                 "",
                                 "",
                                 "",
                                 "",                           // signing
                                 "VENDOR=Vendor,VERSION=1.0",  // compiler variables
                                 "$",
                                 "$",  // merge modules, patch references
                                 "",
                                 "",
                                 "Service Pack",
                                 "FALSE",
                                 "FALSE",
                                 "FALSE",
                                 "TRUE",
                                 "TRUE",
                                 "FALSE",
                                 "FALSE",  // runtime flag
                                 "FALSE",
                                 "",  // encryption
                                 "common.vel",
                                 "$"};
  for (const char* line : kProjectLines) project << line << "\r\n";
}

void BM_LoadProject(benchmark::State& state) {
  BenchFolder folder;
  WriteProject(folder.Path(), static_cast<int>(state.range(0)));
  // The request is built once, outside the loop, so every iteration loads the same files.
  const ziv::LoadRequest request{folder.Path() + "big.mpr", "\"EXTRA=1\"", "", "", folder.Path()};
  std::size_t loadedLines = 0;
  for (auto _ : state) {
    // A fresh ProjectData is loaded and released in every iteration, so the timing covers both the
    // load and the release.
    ziv::ProjectData project;
    ziv::LoadProject(project, request);
    // Kept from the last iteration and reported as a counter after the loop.
    loadedLines = static_cast<std::size_t>(project.scriptCommands.Count());
    // Keeps the compiled fields observable, so the compile pass cannot be optimised away.
    benchmark::DoNotOptimize(project.compiledParams);
    ziv::ReleaseProject(project);
  }
  state.counters["script_lines"] = static_cast<double>(loadedLines);
}
// The second size shows that the time grows linearly with the script.
BENCHMARK(BM_LoadProject)->Arg(kScriptLines)->Arg(2 * kScriptLines)->Unit(benchmark::kMillisecond);

// What database compilation does per line after loading: generate the row key from
// the compiled fields.
void BM_RowKeysFor100kLines(benchmark::State& state) {
  // The project is loaded once, before the loop, so only key generation is timed.
  BenchFolder folder;
  WriteProject(folder.Path(), kScriptLines);
  ziv::ProjectData project;
  ziv::LoadProject(project, {folder.Path() + "big.mpr", "", "", "", folder.Path()});
  ziv::RowKeyRegistry rowKeys;
  for (auto _ : state) {
    // The lookup is rebuilt from compiledParams in every iteration, so its construction is timed
    // along with the keys.
    const ziv::FieldLookup fields(project.compiledParams);
    // Clearing first makes every iteration generate every key into an empty registry, rather than
    // into one filled by the previous pass.
    rowKeys.Clear();
    for (int i = 0; i < project.scriptCommands.Count(); ++i) rowKeys.Generate(project, fields, i);
    // Uses the registry's state, so the generation loop is not discarded.
    benchmark::DoNotOptimize(rowKeys.Empty());
  }
  ziv::ReleaseProject(project);
}
BENCHMARK(BM_RowKeysFor100kLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
