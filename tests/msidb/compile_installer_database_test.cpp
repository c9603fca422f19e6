/*
 * Tests CompileInstallerDatabase, which builds an MSI database from a project's settings and a
 * program folder holding the action binaries. The fixture writes three small "MZ" files into that
 * folder and fills in the project settings. Compile() runs one build and returns the thrown
 * Error's text, or "" on success. Results are read back with the external msiinfo tool and through
 * two wrapper test hooks. MSIDBWrap_TestObserveCalls records each wrapper call's name.
 * MSIDBWrap_TestFailCall makes the n-th call, counted from 1, return a chosen error code.
 */
#include "msidb/compile_installer_database.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "msidb/build_reporter.h"
#include "msidb/walk_state.h"
#include "platform/error.h"
#include "plugins/plugin_lists.h"
#include "project/compile_pass.h"
#include "project/project_data.h"
#include "project/row_keys.h"

#include "run_program.h"
#include "temp_folder.h"

namespace ziv {
namespace {

// Accepts every posted line and never asks to abort, so a build always runs to its end or to its
// first error.
class NullReporter : public BuildReporter {
 public:
  bool PostLine(const std::string&) override { return true; }
  bool AbortRequested() const override { return false; }
};

// Observer callback. calls is the pointer passed to MSIDBWrap_TestObserveCalls and must point to a
// std::vector<std::string>, which collects function names in call order.
void RecordCall(const char* function, void* calls) {
  static_cast<std::vector<std::string>*>(calls)->push_back(function);
}

class CompileInstallerDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing::FreshTestFolder();
    std::filesystem::create_directories(root_ + "program/interop");
    // The build puts these files into the Binary table; the first test expects the rows ACTEX,
    // ACTAD and ACTADV.
    for (const char* name : {"actex.dll", "interop/actad.dll", "interop/actadv.dll"}) {
      std::ofstream(root_ + "program/" + name) << "MZ binary " << name;
    }
    std::filesystem::create_directories(root_ + "out");
    TProjectStruct& s = project_.settings;
    s.manufacturer = "Korvantis Test";
    s.productName = "Demo";
    s.productValueA = "{6E1F3C2A-1111-4A4A-9B9B-0123456789AB}";
    s.productValueB = "{6E1F3C2A-2222-4A4A-9B9B-0123456789AB}";
    s.productVersion = "1.2.3";
    // German gives the summary template "Intel;1031" that the first test checks.
    s.language = "German";
    s.summaryTitle = "Demo Title";
    s.summarySubject = "Demo Subject";
    s.summaryAuthor = "Demo Author";
    s.summaryComments = "Demo Comments";
    s.revisionCode = "{ABCDEF01-2345-6789-ABCD-EF0123456789}";
    // Built from scriptParams; the failing-script test sets both again after changing the params.
    project_.compiledParams = {project_.scriptParams};
    input_.databasePath = root_ + "out/app.msi";
    input_.programFolder = root_ + "program/";
    input_.outputFolder = root_ + "out/";
  }
  // Turns both hooks off: 0,0 ends failure injection, and a null observer stops writes into a
  // vector that belonged to a finished test.
  void TearDown() override {
    MSIDBWrap_TestFailCall(0, 0);
    MSIDBWrap_TestObserveCalls(nullptr, nullptr);
  }
  // Only Error is caught; any other exception leaves the test as a failure.
  std::string Compile() {
    try {
      CompileInstallerDatabase(input_,
                               DatabaseBuild{project_, plugins_, reporter_, walk_, rowKeys_});
    } catch (const Error& error) {
      return error.what();
    }
    return "";
  }
  // Run beside the database: exporting a stream column writes files into the current folder.
  std::string MsiInfo(const std::string& command, const std::string& table = "") {
    std::vector<std::string> argv{"msiinfo", command, input_.databasePath};
    if (!table.empty()) argv.push_back(table);
    const ChildResult run = testing::RunProgram(argv, {root_, {}});
    // EXPECT rather than ASSERT, so the output is still returned and the caller's checks still
    // report.
    EXPECT_EQ(run.exitCode, 0) << "msiinfo " << command << " " << table << ": " << run.errors;
    return run.output;
  }

  std::string root_;
  ProjectData project_;
  PluginLists plugins_;
  NullReporter reporter_;
  WalkState walk_;
  RowKeyRegistry rowKeys_;
  DatabaseBuildInput input_;
};

TEST_F(CompileInstallerDatabaseTest, WritesSummaryPropertiesBinariesAndMarker) {
  ASSERT_EQ(Compile(), "");
  // The database and the data folder, and no transaction file of the finishing edits.
  std::vector<std::string> outputEntries;
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "out")) {
    outputEntries.push_back(entry.path().filename().string());
  }
  // An exact set: any extra file left in out/ fails the test.
  EXPECT_THAT(outputEntries, ::testing::UnorderedElementsAre("app.msi", "data"));
  const std::string summary = MsiInfo("suminfo");
  for (const char* expected :
       {"Title: Demo Title", "Subject: Demo Subject", "Author: Demo Author",
        "Comments: Demo Comments", "Keywords: Installer, MSI, Database", "Template: Intel;1031",
        "Revision number (UUID): {ABCDEF01-2345-6789-ABCD-EF0123456789}",
        "Application: Quillmark"}) {
    EXPECT_NE(summary.find(expected), std::string::npos) << expected << "\n" << summary;
  }
  const std::string tables = MsiInfo("tables");
  EXPECT_NE(tables.find("Property"), std::string::npos) << tables;
  EXPECT_NE(tables.find("Binary"), std::string::npos) << tables;
  EXPECT_EQ(tables.find("ActionText"), std::string::npos) << tables;
  // The newlines around Error keep a table name that merely contains "Error" from counting.
  EXPECT_EQ(tables.find("\nError\n"), std::string::npos) << tables;
  EXPECT_NE(MsiInfo("export", "Property").find("EXEFILENAME\tapp.exe"), std::string::npos);
  const std::string binaries = MsiInfo("export", "Binary");
  for (const char* name : {"ACTEX", "ACTAD", "ACTADV"}) {
    // The row must start with the name and end its key at the tab. Without the tab, "ACTAD" would
    // also be found inside the "ACTADV" row.
    EXPECT_NE(binaries.find(std::string("\n") + name + "\t"), std::string::npos) << name;
  }
  EXPECT_TRUE(
      std::filesystem::is_regular_file(root_ + "out/data/" + project_.settings.productValueA));
  EXPECT_EQ(std::filesystem::file_size(root_ + "out/data/" + project_.settings.productValueA), 0u);

  // Creating over an existing database (the wrapper answers 100) still succeeds.
  EXPECT_EQ(Compile(), "");
}

TEST_F(CompileInstallerDatabaseTest, EmptyProductValueACreatesOnlyTheDataFolder) {
  // With no value to name the marker after, the data folder is still made but stays empty.
  project_.settings.productValueA.clear();
  ASSERT_EQ(Compile(), "");
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "out/data"));
  EXPECT_TRUE(std::filesystem::is_empty(root_ + "out/data"));
}

TEST_F(CompileInstallerDatabaseTest, AScriptThatDoesNotCompileCreatesNoDatabase) {
  // A project that was never compiled is compiled here; unbalanced blocks end the build.
  project_.scriptCommands = TextList{"Compiler Variable If"};
  project_.scriptKeys = TextList{"K1"};
  project_.scriptStates = TextList{""};
  project_.scriptParams = TextList{"K1", "BUILDMODE", "0", "CD", "FALSE"};
  project_.compiledParams = {project_.scriptParams};
  EXPECT_EQ(Compile(), "Insufficient COMPILER VARIABLE END statements");
  // The script fails before any database file is written.
  EXPECT_FALSE(std::filesystem::exists(input_.databasePath));
  // The compile pass taken during the build is released again on failure.
  EXPECT_EQ(project_.compilePass.Counter(), 0);
}

TEST_F(CompileInstallerDatabaseTest, FirstFailingCallStopsTheSequenceAndClosesOnce) {
  // Calls counted from the start: SetCommitConst, Create, then the summary in order.
  struct Case {
    std::uint32_t call;
    const char* message;
  };
  // Call 1 is SetCommitConst, so the first call that can be made to fail is the create at 2. The
  // injected code 6 is only an error value.
  const Case cases[] = {
      {2,
       "Unable to initialize MSI database, recommend IDE restart (or verify build folder "
       "permissions)"},
      {3, "Unable to set MSI summary revision number"},
      {4, "Unable to set MSI summary word count"},
      {5, "Unable to set MSI summary page count"},
      {6, "Unable to set MSI summary template"},
      {7, "Unable to set MSI summary title"},
      {8, "Unable to set MSI summary subject"},
      {9, "Unable to set MSI summary keywords"},
      {10, "Unable to set MSI summary author"},
      {11, "Unable to set MSI summary comments"},
      {12, "Unable to set MSI summary"},
      {13, "Unable to set MSI summary security"},
      // The root feature: without it the database would be delivered broken.
      {14, "Unable to create MSI root feature"},
      {15, "Unable to commit MSI database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Removed so each case creates a new database instead of creating over the one the previous
    // case left.
    std::filesystem::remove(input_.databasePath);
    std::vector<std::string> calls;
    MSIDBWrap_TestObserveCalls(&RecordCall, &calls);
    MSIDBWrap_TestFailCall(c.call, 6);
    const int counterBefore = project_.compilePass.Counter();
    EXPECT_EQ(Compile(), c.message);
    // The hooks are turned off before any ASSERT, so a failed check cannot leave them active for
    // the next case.
    MSIDBWrap_TestObserveCalls(nullptr, nullptr);
    MSIDBWrap_TestFailCall(0, 0);

    // Makes sure the failing call was reached before the slice below indexes calls at c.call.
    ASSERT_GE(calls.size(), c.call);
    // Nothing runs after the failing call but the one closing of the handle.
    std::vector<std::string> after(calls.begin() + c.call, calls.end());
    // Every case closes exactly once, except where no handle exists at the failing call.
    if (c.call == 2) {
      EXPECT_TRUE(after.empty());  // no handle was opened
    } else if (c.call == 15) {
      EXPECT_TRUE(after.empty());  // the failed commit released the handle already
    } else {
      EXPECT_EQ(after, std::vector<std::string>{"MSIDBWrap_CloseMSIDatabase"});
    }
    // The compile pass was released again, whatever happened.
    EXPECT_EQ(project_.compilePass.Counter(), counterBefore);
  }
}

TEST_F(CompileInstallerDatabaseTest, EveryFinishingEditMustReachTheDatabase) {
  // A program folder without an action binary gives a database that cannot run its
  // actions: the build names the file.
  std::filesystem::remove(root_ + "program/interop/actadv.dll");
  // The missing file is named by its path relative to the program folder.
  const std::string missing = Compile();
  EXPECT_TRUE(missing.starts_with("Unable to write the finishing edits of the MSI database: "))
      << missing;
  EXPECT_NE(missing.find("interop/actadv.dll"), std::string::npos) << missing;
  // Restored so the build below succeeds and records the full call order.
  std::ofstream(root_ + "program/interop/actadv.dll") << "MZ binary";

  // Each edit's failure (a full disk, say) ends the build; find the edits' positions in
  // the call order first.
  std::vector<std::string> calls;
  MSIDBWrap_TestObserveCalls(&RecordCall, &calls);
  ASSERT_EQ(Compile(), "");
  MSIDBWrap_TestObserveCalls(nullptr, nullptr);
  std::vector<std::uint32_t> edits;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Positions are stored 1-based (i + 1) to match the numbering of MSIDBWrap_TestFailCall.
    if (calls[i].starts_with("vel")) edits.push_back(static_cast<std::uint32_t>(i + 1));
  }
  // Exactly seven calls start with "vel"; another count means the sequence changed, and the
  // printed list shows how.
  ASSERT_EQ(edits.size(), 7u) << ::testing::PrintToString(calls);
  for (const std::uint32_t call : edits) {
    SCOPED_TRACE(calls[call - 1]);
    std::filesystem::remove(input_.databasePath);
    // Every edit is made to fail in turn with a database error, and each one must end the build
    // with the same message.
    MSIDBWrap_TestFailCall(call, MSIDBWRAP_E_DATABASE);
    EXPECT_TRUE(Compile().starts_with("Unable to write the finishing edits of the MSI database"));
    MSIDBWrap_TestFailCall(0, 0);
  }
}

TEST_F(CompileInstallerDatabaseTest, TextsInUtf8AndInTheCodePageReachTheDatabaseAlike) {
  // "Köln" as a project written on Linux has it, and as the Windows authoring tool writes
  // it in Windows-1252.
  project_.settings.language = "English";
  // The UTF-8 text spells ö as the two bytes C3 B6, while Windows-1252 spells it as the single
  // byte F6. Both must be exported as C3 B6.
  project_.settings.manufacturer = "K\xC3\xB6ln Software";
  project_.settings.productName = "K\xF6ln Viewer";
  ASSERT_EQ(Compile(), "");
  const std::string properties = MsiInfo("export", "Property");
  EXPECT_NE(properties.find("Manufacturer\tK\xC3\xB6ln Software"), std::string::npos) << properties;
  EXPECT_NE(properties.find("ProductName\tK\xC3\xB6ln Viewer"), std::string::npos) << properties;
}

}  // namespace
}  // namespace ziv
