// MergeMSMWithMSI: the merge's steps in order, behind the C boundary. The database file
// changes only when every step succeeded.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "libs/mergemod/mergemod.h"
#include "libs/mergemod/module_checks.h"
#include "libs/mergemod/module_files.h"
#include "libs/mergemod/msi_access.h"
#include "libs/mergemod/sequence_merge.h"
#include "libs/mergemod/table_merge.h"

namespace ziv::mergemod {
namespace {

// thread_local keeps each thread's last error separate. The text MergeMod_LastErrorText hands out
// belongs to this string, so the next merge on the same thread changes it.
thread_local std::string tLastError;

// Module tables that describe the module to the merge and are not merged themselves.
bool IsMergeInstruction(const std::string& table) {
  // These tables only steer the merge, so TablesToMerge leaves them out of the copied tables.
  return table == "ModuleConfiguration" || table == "ModuleSubstitution" ||
         table == "ModuleIgnoreTable";
}

// The names listed in ModuleIgnoreTable are gathered first. A table is then also skipped when its
// name starts with '_', when it is a module sequence table, which MergeSequences handles, or when
// it is a merge instruction.
std::vector<std::string> TablesToMerge(Database& module) {
  std::vector<std::string> ignored;
  if (module.HasTable("ModuleIgnoreTable")) {
    for (const Row& row : module.Select("SELECT `Table` FROM `ModuleIgnoreTable`"))
      ignored.push_back(row[0].bytes);
  }
  std::vector<std::string> tables;
  for (const std::string& table : module.Tables()) {
    if (table.empty() || table[0] == '_' || IsModuleSequenceTable(table) ||
        IsMergeInstruction(table))
      continue;
    if (std::find(ignored.begin(), ignored.end(), table) != ignored.end()) continue;
    tables.push_back(table);
  }
  return tables;
}

// The named feature has to exist only when the module brings components. FeatureComponents is
// created when the database lacks it. A link is inserted only when the same feature and component
// pair is not already present, so no duplicate row is added.
void TieComponents(Database& database, Database& module, const std::string& feature) {
  if (!module.HasTable("Component")) return;
  if (database.Select("SELECT `Feature` FROM `Feature` WHERE `Feature` = ?", {Cell::Text(feature)})
          .empty()) {
    throw MergeError("The database has no feature " + feature + " for the module's components");
  }
  if (!database.HasTable("FeatureComponents")) {
    database.Execute(
        "CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) "
        "NOT NULL PRIMARY KEY `Feature_`, `Component_`)");
  }
  for (const Row& row : module.Select("SELECT `Component` FROM `Component`")) {
    const Row link{Cell::Text(feature), row[0]};
    if (database
            .Select("SELECT `Feature_` FROM `FeatureComponents` WHERE `Feature_` = ? AND "
                    "`Component_` = ?",
                    link)
            .empty()) {
      database.Execute("INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) VALUES (?, ?)",
                       link);
    }
  }
}

// The checks run before anything is written. ModuleFiles is built before any table is merged
// because its constructor reads the database's highest File and Media sequence, which must not yet
// include the module's rows. Only File rows get a rewrite, which sets the new sequence and the
// uncompressed attribute. Extract runs after the tables are merged because it looks up each module
// file's component and folder in the database.
void Merge(const std::string& databasePath, const std::string& modulePath,
           const std::string& extractionFolder, const std::string& feature) {
  Database module(modulePath, true);
  Database database(databasePath, false);
  CheckModule(database, module);
  const ModuleFiles files(database, module);
  const std::vector<std::string> tables = TablesToMerge(module);
  for (const std::string& table : tables) {
    RowRewrite rewrite;
    if (table == "File") {
      rewrite = [&files](const TableSchema& schema, Row& row) {
        files.RewriteFileRow(schema, row);
      };
    }
    MergeTable(database, module, table, rewrite);
  }
  MergeValidation(database, module, tables);
  MergeSequences(database, module);
  TieComponents(database, module, feature);
  files.ExtendMedia(database);
  files.Extract(database, module, extractionFolder);
  database.Commit();
}

}  // namespace
}  // namespace ziv::mergemod

extern "C" uint8_t MergeMSMWithMSI(const char* database, const char* module,
                                   const char* configuration, const char* extractionFolder,
                                   const char* feature, const char* /*log*/) {
  using ziv::mergemod::tLastError;
  try {
    // The error text is cleared first, so a success leaves it empty.
    tLastError.clear();
    if (database == nullptr || module == nullptr || extractionFolder == nullptr ||
        feature == nullptr) {
      tLastError = "missing argument";
      return 0;
    }
    if (configuration != nullptr && configuration[0] != '\0') {
      tLastError = "configurable merges are not supported";
      return 0;
    }
    ziv::mergemod::Merge(database, module, extractionFolder, feature);
    return 1;
  } catch (const std::exception& error) {
    tLastError = error.what();
  } catch (...) {
    tLastError = "unexpected failure";
  }
  return 0;
}

extern "C" const char* MergeMod_LastErrorText(void) { return ziv::mergemod::tLastError.c_str(); }
