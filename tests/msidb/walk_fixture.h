// A script walk over a new database made by the wrapper, and the rows an outside reader
// (msiinfo) sees in it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "msidb/build_reporter.h"
#include "plugins/plugin_hook.h"
#include "msidb/script_walk.h"
#include "msidb/walk_state.h"
#include "platform/error.h"
#include "plugins/plugin_lists.h"
#include "project/row_keys.h"
#include "run_program.h"
#include "walk_test_support.h"

namespace ziv {

// Rows of one table as msiinfo exports them, without the three header lines.
inline std::vector<std::vector<std::string>> ExportTable(const std::string& database,
                                                         const std::string& table) {
  // A nonzero exit from msiinfo fails the test, but its output is still parsed, so callers get
  // whatever rows came back.
  const ChildResult run = testing::RunProgram({"msiinfo", "export", database, table});
  EXPECT_EQ(run.exitCode, 0) << "msiinfo export " << table << ": " << run.errors;
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(run.output);
  std::string line;
  for (int index = 0; std::getline(lines, line); ++index) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (index < 3) continue;
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Each tab closes one cell; the text after the last tab (or the whole line if there is none)
    // becomes the final cell, so "a\t\tb" gives "a", "", "b" and an empty line gives one empty
    // cell.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      cells.push_back(line.substr(start, tab - start));
    }
    cells.push_back(line.substr(start));
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Tests set hook, buildFolder and justBeforeWalk, then call Walk, which packs these members into a
// ScriptWalkContext; afterwards KeyOfLine, InstalledDestinations and ExportTable read what the
// walk left.
class ScriptWalkTest : public ::testing::Test {
 protected:
  // Runs the walk on a new database in the output folder; the error text, or empty.
  std::string Walk(ProjectData& project, bool notWeb = true) {
    databasePath = out / "app.msi";
    std::uint32_t database = 0;
    const std::uint32_t created =
        MSIDBWrap_CreateMSIDatabaseWithInfo(databasePath.c_str(), &database, "Maker", "Product",
                                            "{11111111-2222-3333-4444-555555555555}", "1.0.0",
                                            "1033", "{66666666-7777-8888-9999-000000000000}");
    // Creating over an existing file is accepted, so a second Walk in one test, which reuses
    // out/app.msi, still passes.
    EXPECT_TRUE(created == MSIDBWRAP_OK || created == MSIDBWRAP_CREATED_OVER_EXISTING);
    std::array<char, MSIDBWRAP_BUFFER_SIZE> featureBuffer{};
    // featureBuffer receives text from the wrapper and is handed to the context, so it must stay
    // alive until WalkScript returns; it lives to the end of Walk.
    MSIDBWrap_CreateFeature(database, "FEATURE_ID", "", 1, featureBuffer.data());
    // Clearing walk and rowKeys keeps records from an earlier Walk out of this walk's results.
    walk.Reset();
    rowKeys.Clear();
    std::string error;
    try {
      ScriptWalkContext context{
          database, featureBuffer.data(), notWeb, databasePath, project, plugins, reporter, walk,
          rowKeys};
      context.pluginHook = hook;
      context.buildFolder = buildFolder;
      // Runs after the context is built and the database holds its feature, just before the walk
      // starts.
      if (justBeforeWalk) justBeforeWalk();
      WalkScript(context);
    } catch (const Error& failure) {
      error = failure.what();
    }
    MSIDBWrap_TestFailCall(0, 0);
    // The database is closed on both the success and the caught-error path, and the close must
    // return 0.
    EXPECT_EQ(MSIDBWrap_CloseMSIDatabase(database), 0u);
    return error;
  }

  // The row key the walk gave a script line.
  std::string KeyOfLine(int line) const {
    // Entries is a flat list of pairs, key then line number as text: {"K1", "3", "K2", "7"} gives
    // KeyOfLine(7) == "K2". An unmatched line gives an empty string, and an odd trailing entry is
    // skipped by the i + 1 bound.
    const std::vector<std::string> entries = rowKeys.Entries();
    for (std::size_t i = 0; i + 1 < entries.size(); i += 2) {
      if (entries[i + 1] == std::to_string(line)) return entries[i];
    }
    return std::string();
  }

  std::vector<std::string> InstalledDestinations() const {
    std::vector<std::string> destinations;
    for (std::size_t i = 0; i < walk.InstalledFileCount(); ++i)
      destinations.push_back(walk.InstalledDestinationAt(i));
    // Sorted so tests can compare destinations whatever order the walk installed them in.
    std::sort(destinations.begin(), destinations.end());
    return destinations;
  }

  walktest::TempFolder out;
  walktest::TempFolder src;
  std::string databasePath;
  PluginLists plugins;
  walktest::RecordingReporter reporter;
  WalkState walk;
  RowKeyRegistry rowKeys;
  // Null unless a test sets it; Walk copies it into the context as is.
  PluginHook* hook = nullptr;
  std::string buildFolder;
  std::function<void()> justBeforeWalk;
};

}  // namespace ziv
