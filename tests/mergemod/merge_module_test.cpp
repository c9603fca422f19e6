// Merging modules made by the tests into a database made by the wrapper.
#include "libs/mergemod/mergemod.h"

#include <gtest/gtest.h>
#include <libmsi.h>

#include <algorithm>
#include <array>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "demo_module.h"
#include "module_builder.h"
#include "libmsi_leaks.h"
#include "temp_folder.h"

namespace ziv {
namespace {

using mergetest::BuildModule;
using mergetest::DemoModule;
using mergetest::kModuleId;
using mergetest::kReadme;
using mergetest::kToolExe;
using mergetest::ModuleRecipe;
using mergetest::Tools;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFile;

// Rows of a query, fields joined by '|'.
std::vector<std::string> Query(const std::string& path, const std::string& sql) {
  // Opens the database read-only and releases every handle it opened on all paths. A failed open
  // or query is recorded as a test failure and yields no rows; a null field reads as empty, so
  // "CostFinalize||1000" has an empty Condition. Record fields are numbered from 1.
  std::vector<std::string> rows;
  LibmsiDatabase* db =
      libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, nullptr);
  EXPECT_NE(db, nullptr) << path;
  if (db == nullptr) return rows;
  LibmsiQuery* query = libmsi_query_new(db, sql.c_str(), nullptr);
  EXPECT_NE(query, nullptr) << sql;
  if (query != nullptr && libmsi_query_execute(query, nullptr, nullptr)) {
    while (LibmsiRecord* record = libmsi_query_fetch(query, nullptr)) {
      std::string row;
      for (guint i = 1; i <= libmsi_record_get_field_count(record); ++i) {
        gchar* text = libmsi_record_get_string(record, i);
        row += (i > 1 ? "|" : "") + std::string(text != nullptr ? text : "");
        g_free(text);
      }
      rows.push_back(row);
      g_object_unref(record);
    }
    libmsi_query_close(query, nullptr);
  }
  if (query != nullptr) g_object_unref(query);
  g_object_unref(db);
  return rows;
}

// Counts files at any depth. The error_code overloads make a folder that does not exist count as 0
// instead of throwing, which the failure cases need when no data folder was created.
int RegularFilesBelow(const std::string& folder) {
  int count = 0;
  std::error_code ignored;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_regular_file()) ++count;
  }
  return count;
}

// Each test starts from app.msi with feature FEATURE_ID and two files, one.txt and two.txt, under
// [ProgramFilesFolder]App; the merge tests expect their File keys f_one.txt and f_two.txt,
// component C_FEATURE_ID and sequences 1 and 2.
class MergeModuleTest : public ::testing::Test {
 protected:
  // Also called again by the test that loops over tools, which is why creating over an existing
  // database counts as success.
  void SetUp() override {
    database = work / "app.msi";
    uint32_t handle = 0;
    const uint32_t created = MSIDBWrap_CreateMSIDatabaseWithInfo(
        database.c_str(), &handle, "Maker", "Product", "{11111111-2222-3333-4444-555555555555}",
        "1.0.0", "1033", "{66666666-7777-8888-9999-000000000000}");
    ASSERT_TRUE(created == MSIDBWRAP_OK || created == MSIDBWRAP_CREATED_OVER_EXISTING);
    std::array<char, MSIDBWRAP_BUFFER_SIZE> feature{};
    // The buffer receives the feature's reference, which each InstallFile call then takes through
    // its ActionContext.
    ASSERT_EQ(MSIDBWrap_CreateFeature(handle, "FEATURE_ID", "", 1, feature.data()), 0u);
    // Each file's content is its own name, so one.txt holds "one.txt".
    for (const char* name : {"one.txt", "two.txt"}) {
      WriteFile(work / name, name);
      const ActionContext context{handle, feature.data(), "", 0};
      const FileInfoRecord info{4, nullptr, 0};
      std::array<char, MSIDBWRAP_BUFFER_SIZE> reference{};
      ASSERT_EQ(MSIDBWrap_InstallFile(&context, 1, (work / name).c_str(), "[ProgramFilesFolder]App",
                                      &info, "", 0, reference.data()),
                0u)
          << MSIDBWrap_LastErrorText();
    }
    ASSERT_EQ(MSIDBWrap_CloseMSIDatabase(handle), 0u);
    MSIDBWrap_ReleaseKeptDatabase();
  }

  // True when MergeMSMWithMSI returns nonzero. Files the module carries are placed below
  // work/data/, and the module's components go to FEATURE_ID.
  bool Merge(const std::string& module) {
    return MergeMSMWithMSI(database.c_str(), module.c_str(), "", (work / "data/").c_str(),
                           "FEATURE_ID", "") != 0;
  }

  // Fixture members are built before SetUp runs, so work exists when SetUp writes into it.
  TempFolder work;
  std::string database;
};

// The merge library's last error text; empty after a successful merge, as the first test checks.
std::string LastError() { return MergeMod_LastErrorText(); }

TEST_F(MergeModuleTest, AModuleMergesWholeWhicheverToolsMadeIt) {
  for (const Tools tools : {Tools::kMsitools, Tools::kOurs}) {
    SCOPED_TRACE(mergetest::ToolsName(tools));
    // Calling SetUp again rebuilds app.msi, so each tool set merges into a fresh database.
    SetUp();
    // BuildModule writes tools.msm into the work folder, and the second merge below reuses that
    // path.
    ASSERT_TRUE(Merge(BuildModule(work.Path(), "tools.msm", DemoModule(), tools))) << LastError();
    EXPECT_EQ(LastError(), "");

    // After the database's own two files, in the module's order, uncompressed.
    EXPECT_EQ(Query(database,
                    "SELECT `File`, `Component_`, `Attributes`, `Sequence` FROM `File` ORDER BY "
                    "`Sequence`"),
              (std::vector<std::string>{"f_one.txt|C_FEATURE_ID|0|1", "f_two.txt|C_FEATURE_ID|0|2",
                                        std::string(kToolExe) + "|ToolComp|8192|3",
                                        std::string(kReadme) + "|DocComp|8192|4"}));
    // Media's single disk now ends at sequence 4, the last merged file.
    EXPECT_EQ(Query(database, "SELECT `DiskId`, `LastSequence` FROM `Media`"),
              (std::vector<std::string>{"1|4"}));
    // Sorted because the query has no ORDER BY; both module components join FEATURE_ID next to the
    // database's own component.
    std::vector<std::string> links =
        Query(database, "SELECT `Feature_`, `Component_` FROM `FeatureComponents`");
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string>{"FEATURE_ID|C_FEATURE_ID", "FEATURE_ID|DocComp",
                                               "FEATURE_ID|ToolComp"}));
    // Right after their base actions, before the database's next action; the standard
    // action keeps its place.
    EXPECT_EQ(Query(database,
                    "SELECT `Action`, `Condition`, `Sequence` FROM `InstallExecuteSequence` WHERE "
                    "`Sequence` > 999 AND `Sequence` < 1200 ORDER BY `Sequence`"),
              (std::vector<std::string>{"CostFinalize||1000", "SetToolsMarker||1001",
                                        "SetToolsMarker2|NOT Installed|1002"}));
    EXPECT_EQ(
        Query(database,
              "SELECT `Sequence` FROM `InstallExecuteSequence` WHERE `Action` = 'InstallFiles'"),
        (std::vector<std::string>{"4000"}));
    // The module's signature is copied into the database; this row is what the repeated merge
    // below and the dependency test rely on.
    EXPECT_EQ(Query(database, "SELECT `ModuleID`, `Version` FROM `ModuleSignature`"),
              (std::vector<std::string>{std::string(kModuleId) + "|1.2.0"}));
    // Both custom actions arrive with their Type unchanged at 51.
    EXPECT_EQ(Query(database, "SELECT `Action`, `Type` FROM `CustomAction` ORDER BY `Action`"),
              (std::vector<std::string>{"SetToolsMarker|51", "SetToolsMarker2|51"}));
    // Where an uncompressed image of the database holds them.
    EXPECT_EQ(ReadFile(work / "data/Demo Tools/bin/tool.exe"), "tool");
    EXPECT_EQ(ReadFile(work / "data/Demo Tools/Read Me.txt"), "readme");

    // The same module again: its rows would repeat.
    EXPECT_FALSE(Merge(work / "tools.msm"));
    EXPECT_EQ(LastError(),
              std::string("The module ") + kModuleId + " is already merged into the database");
    // Removes the placed files so the next tool set's check of work/data sees only its own merge.
    std::filesystem::remove_all(work / "data");
  }
}

// Each case: how the module differs from the demo module, and why the merge fails. A
// failed merge leaves the database as it was and places no file.
TEST_F(MergeModuleTest, AModuleThatCannotBeMergedLeavesTheDatabaseAlone) {
  // change edits a fresh copy of DemoModule; reason is matched as a substring of the last error.
  struct Case {
    const char* name;
    std::function<void(ModuleRecipe&)> change;
    std::string reason;
  };
  // Each reason follows from the module: ProductName conflicts with "Product" set in SetUp,
  // Runtime.0A1B is absent from the database, popping the cabinet drops kReadme, and '..' as
  // BinDir's DefaultDir is refused as a name.
  const std::vector<Case> cases = {
      {"conflicting row",
       [](ModuleRecipe& recipe) {
         recipe.statements.push_back(
             "CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` CHAR(0) NOT NULL "
             "LOCALIZABLE PRIMARY KEY `Property`)");
         recipe.statements.push_back(
             "INSERT INTO `Property` (`Property`, `Value`) VALUES ('ProductName', 'Other')");
       },
       "Merge conflict in table Property for key ProductName: the module has (ProductName, Other), "
       "the "
       "database has (ProductName, Product)"},
      {"missing dependency",
       [](ModuleRecipe& recipe) {
         recipe.statements.push_back(
             "CREATE TABLE `ModuleDependency` (`ModuleID` CHAR(72) NOT NULL, `ModuleLanguage` "
             "SHORT NOT NULL, `RequiredID` CHAR(72) NOT NULL, `RequiredLanguage` SHORT NOT "
             "NULL, `RequiredVersion` CHAR(32) PRIMARY KEY `ModuleID`, `ModuleLanguage`, "
             "`RequiredID`, `RequiredLanguage`)");
         recipe.statements.push_back(
             std::string("INSERT INTO `ModuleDependency` (`ModuleID`, `ModuleLanguage`, "
                         "`RequiredID`, `RequiredLanguage`, `RequiredVersion`) VALUES ('") +
             kModuleId + "', 0, 'Runtime.0A1B', 0, '2.0')");
       },
       std::string("The module ") + kModuleId +
           " needs the module Runtime.0A1B version 2.0 or later, which is not merged into the "
           "database"},
      {"no cabinet", [](ModuleRecipe& recipe) { recipe.cabinet.clear(); },
       "The module has files but no MergeModule.CAB stream"},
      {"file missing from the cabinet", [](ModuleRecipe& recipe) { recipe.cabinet.pop_back(); },
       std::string("The module's cabinet lacks the file ") + kReadme},
      {"folder that climbs out",
       [](ModuleRecipe& recipe) {
         recipe.statements.push_back(
             "UPDATE `Directory` SET `DefaultDir` = '..' WHERE `Directory` = 'BinDir'");
       },
       "The module names the file or folder \"..\", which cannot be placed"},
      {"no signature",
       [](ModuleRecipe& recipe) { recipe.statements.push_back("DROP TABLE `ModuleSignature`"); },
       "is no merge module: it has no ModuleSignature table"},
      {"configurable module",
       [](ModuleRecipe& recipe) {
         recipe.statements.push_back(
             "CREATE TABLE `ModuleConfiguration` (`Name` CHAR(72) NOT NULL, `Format` SHORT NOT "
             "NULL PRIMARY KEY `Name`)");
         recipe.statements.push_back(
             "INSERT INTO `ModuleConfiguration` (`Name`, `Format`) VALUES ('Folder', 0)");
       },
       std::string("The module ") + kModuleId +
           " needs configuration, which this merge does not take"},
  };
  // Byte snapshot of app.msi taken once; every failing merge below must leave the file identical
  // to it.
  const std::string before = ReadFile(database);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // DemoModule returns a new recipe each time, so one case's change does not reach the next.
    ModuleRecipe recipe = DemoModule();
    c.change(recipe);
    const std::string module =
        BuildModule(work.Path(), std::string(c.name) + ".msm", recipe, Tools::kMsitools);
    EXPECT_FALSE(Merge(module));
    EXPECT_NE(LastError().find(c.reason), std::string::npos) << LastError();
    EXPECT_EQ(ReadFile(database), before);
    // Counted at any depth, so a file placed in Demo Tools/bin would show up here.
    EXPECT_EQ(RegularFilesBelow(work / "data"), 0) << c.name;
    // A leftover app.msi.merging~ next to the database fails the case.
    EXPECT_FALSE(std::filesystem::exists(database + ".merging~"));
  }

  const std::string module = BuildModule(work.Path(), "tools.msm", DemoModule(), Tools::kMsitools);
  // A valid module with an unknown feature fails and must leave app.msi as it was, which the
  // comparison at the end covers.
  EXPECT_EQ(MergeMSMWithMSI(database.c_str(), module.c_str(), "", (work / "data/").c_str(),
                            "NO_SUCH_FEATURE", ""),
            0);
  EXPECT_EQ(LastError(), "The database has no feature NO_SUCH_FEATURE for the module's components");
  EXPECT_EQ(MergeMSMWithMSI(database.c_str(), (work / "missing.msm").c_str(), "",
                            (work / "data/").c_str(), "FEATURE_ID", ""),
            0);
  // rfind at position 0 tests that the error starts with "cannot open " and the path; any text
  // after it may vary.
  EXPECT_EQ(LastError().rfind("cannot open " + work / "missing.msm", 0), 0u) << LastError();
  EXPECT_EQ(ReadFile(database), before);
}

// A module needs another that an earlier merge brought in.
TEST_F(MergeModuleTest, ADependencyMergedEarlierIsFound) {
  // A module with only a signature, no files and no cabinet, reusing DemoModule's ModuleSignature
  // CREATE TABLE from statements[0].
  ModuleRecipe base;
  base.statements = {DemoModule().statements[0],
                     "INSERT INTO `ModuleSignature` (`ModuleID`, `Language`, `Version`) VALUES "
                     "('Runtime.0A1B', 0, '2.1')"};
  // Merging it puts Runtime.0A1B version 2.1 into the database's ModuleSignature table.
  ASSERT_TRUE(Merge(BuildModule(work.Path(), "runtime.msm", base, Tools::kMsitools)))
      << LastError();
  ModuleRecipe dependent = DemoModule();
  dependent.statements.push_back(
      "CREATE TABLE `ModuleDependency` (`ModuleID` CHAR(72) NOT NULL, `ModuleLanguage` SHORT NOT "
      "NULL, `RequiredID` "
      "CHAR(72) NOT NULL, `RequiredLanguage` SHORT NOT NULL, `RequiredVersion` CHAR(32) PRIMARY "
      "KEY `ModuleID`, "
      "`ModuleLanguage`, `RequiredID`, `RequiredLanguage`)");
  // Requires 2.0.5 or later; the merged 2.1 satisfies it, unlike the failure case where no
  // Runtime.0A1B was merged.
  dependent.statements.push_back(
      std::string("INSERT INTO `ModuleDependency` (`ModuleID`, `ModuleLanguage`, "
                  "`RequiredID`, `RequiredLanguage`, `RequiredVersion`) VALUES ('") +
      kModuleId + "', 0, 'Runtime.0A1B', 0, '2.0.5')");
  // Same module ID as the failure case's dependent; only the earlier merge differs.
  EXPECT_TRUE(Merge(BuildModule(work.Path(), "tools.msm", dependent, Tools::kMsitools)))
      << LastError();
}

}  // namespace
}  // namespace ziv
