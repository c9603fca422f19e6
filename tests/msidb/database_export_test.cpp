// A build of 3,000 files in 100 folders must give the same tables however its rows reach
// the database: same rows, keys and component codes. Each table's export (as msiinfo
// writes it, rows in text order) is compared with a digest recorded from a known good
// build; on a difference the exports are left in the test folder for a look with diff.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "msidb/build_reporter.h"
#include "msidb/compile_installer_database.h"
#include "msidb/walk_state.h"
#include "plugins/plugin_lists.h"
#include "project/project_data.h"
#include "project/row_keys.h"

#include "run_program.h"
#include "temp_folder.h"

namespace ziv {
namespace {

class NullReporter : public BuildReporter {
 public:
  bool PostLine(const std::string&) override { return true; }
  bool AbortRequested() const override { return false; }
};

// FNV-1a, 64 bits: stable across compilers, unlike std::hash.
std::uint64_t Digest(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

struct TableDigest {
  std::size_t lines = 0;
  std::string digest;
  bool operator==(const TableDigest&) const = default;
};

std::map<std::string, TableDigest> ReadExpected() {
  std::map<std::string, TableDigest> expected;
  std::ifstream in(ZIV_EXPORT_FIXTURE);
  std::string table;
  TableDigest entry;
  while (in >> table >> entry.lines >> entry.digest) expected[table] = entry;
  return expected;
}

// Entries of every folder below root in the order the file system lists them, folders
// taken by name. Keys follow the walk, and the walk follows this order.
std::string ListingOrder(const std::string& root) {
  std::map<std::string, std::string> folders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_directory()) folders[entry.path().string()];
  }
  folders[root];
  std::string order;
  for (auto& [folder, names] : folders) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) continue;
    while (const dirent* entry = ::readdir(dir)) {
      names += entry->d_name;
      names += '/';
    }
    ::closedir(dir);
    order += folder.substr(root.size()) + ':' + names + '\n';
  }
  return order;
}

std::string DigestText(const std::string& text) {
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Digest(text)));
  return digest;
}

// The export with its rows (after the three header lines) in text order: the rows, not
// the order the database happens to store them in, are what must stay.
std::string RowsInTextOrder(const std::string& exported) {
  std::istringstream in(exported);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() > 3) std::sort(lines.begin() + 3, lines.end());
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// Keeps the current folder of the process and goes back to it.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  std::filesystem::path previous_;
};

TEST(DatabaseExportTest, ThreeThousandFilesGiveTheRecordedTables) {
  const std::string root = testing::FreshTestFolder();
  for (const char* name : {"actex.dll", "interop/actad.dll", "interop/actadv.dll"}) {
    testing::WriteFile(root + "program/" + name, std::string("MZ binary ") + name);
  }
  for (int folder = 0; folder < 100; ++folder) {
    const std::string path = root + "tree/top" + std::to_string(folder / 10) + "/folder" +
                             std::to_string(folder % 10) + "/";
    for (int file = 0; file < 30; ++file) {
      testing::WriteFile(path + "file" + std::to_string(file) + ".dat",
                         std::string(static_cast<std::size_t>(10 + (folder * 31 + file * 7) % 200),
                                     static_cast<char>('a' + file % 26)));
    }
  }
  std::filesystem::create_directories(root + "out");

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
  // A relative payload pattern: keys taken from the source folder stay the same wherever
  // the test folder lies.
  project.scriptParams = {"K0",    "Disk1",        "",      "FALSE", "K1",    "tree/*.*",
                          "TRUE",  "[INSTALLDIR]", "FALSE", "FALSE", "FALSE", "FALSE",
                          "FALSE", "FALSE",        "FALSE", "FALSE", "FALSE"};
  project.compiledParams = {project.scriptParams};
  PluginLists plugins;
  NullReporter reporter;
  WalkState walk;
  RowKeyRegistry rowKeys;
  const DatabaseBuildInput input{root + "out/bench.msi", root + "program/", root + "out/", false};
  {
    CurrentFolder inRoot(root);
    ASSERT_NO_THROW(
        CompileInstallerDatabase(input, DatabaseBuild{project, plugins, reporter, walk, rowKeys}));
  }

  const ChildResult listed = testing::RunProgram({"msiinfo", "tables", input.databasePath});
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  std::map<std::string, TableDigest> actual;
  std::istringstream tables(listed.output);
  std::string table;
  while (std::getline(tables, table)) {
    // The summary information carries the build time.
    if (table.empty() || table == "_SummaryInformation") continue;
    const ChildResult exported =
        testing::RunProgram({"msiinfo", "export", input.databasePath, table}, {root + "out", {}});
    ASSERT_EQ(exported.exitCode, 0) << table << ": " << exported.errors;
    std::size_t lines = 0;
    for (char c : exported.output) lines += c == '\n' ? 1 : 0;
    actual[table] = TableDigest{lines, DigestText(RowsInTextOrder(exported.output))};
    testing::WriteFile(root + "export/" + table + ".idt", exported.output);
  }
  ASSERT_GE(actual["File"].lines, 3003u) << "every file has its row";

  std::map<std::string, TableDigest> expected = ReadExpected();
  ASSERT_FALSE(expected.empty()) << "no recorded digests in " << ZIV_EXPORT_FIXTURE;
  // The recorded build saw the payload in its file system's listing order; another order
  // gives other keys rightly, and then there is nothing to compare with.
  const std::string listing = ListingOrder(root + "tree");
  if (expected["listing-order"].digest != DigestText(listing)) {
    GTEST_SKIP() << "the file system lists the payload in another order (" << DigestText(listing)
                 << ") than the recorded build saw";
  }
  expected.erase("listing-order");
  for (const auto& [name, want] : expected) {
    auto it = actual.find(name);
    ASSERT_NE(it, actual.end()) << "table missing: " << name;
    EXPECT_EQ(it->second.lines, want.lines) << name << " (exports in " << root << "export/)";
    EXPECT_EQ(it->second.digest, want.digest) << name << " (exports in " << root << "export/)";
  }
  for (const auto& [name, got] : actual) {
    EXPECT_TRUE(expected.count(name) != 0) << "table not in the recorded build: " << name;
  }
}

}  // namespace
}  // namespace ziv
