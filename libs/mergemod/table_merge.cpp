/*
 * Copies a module's rows into the database table by table, matching rows by primary key.
 * MergeTable takes the schema from the module and creates the table when the database lacks it. It
 * lets the caller's rewrite change each row first, then inserts rows whose key is new, skips rows
 * equal to the database's, and raises on one that differs. MergeValidation only adds _Validation
 * rows whose keys are new.
 */
#include "libs/mergemod/table_merge.h"

#include <algorithm>
#include <array>

namespace ziv::mergemod {
namespace {

// Folders the installer itself resolves: a module may name them with another default
// folder text than the database, and the database's row stands.
constexpr std::array<const char*, 30> kPredefinedFolders = {
    "TARGETDIR",           "ProgramFilesFolder", "ProgramFiles64Folder", "CommonFilesFolder",
    "CommonFiles64Folder", "SystemFolder",       "System16Folder",       "System64Folder",
    "WindowsFolder",       "WindowsVolume",      "ProgramMenuFolder",    "DesktopFolder",
    "StartMenuFolder",     "StartupFolder",      "AppDataFolder",        "LocalAppDataFolder",
    "CommonAppDataFolder", "PersonalFolder",     "FontsFolder",          "TempFolder",
    "TemplateFolder",      "SendToFolder",       "FavoritesFolder",      "NetHoodFolder",
    "PrintHoodFolder",     "RecentFolder",       "AdminToolsFolder",     "MyPicturesFolder",
    "GlobalAssemblyCache", "SourceDir"};

// Linear search over the fixed list; names compare case-sensitively.
bool IsPredefinedFolder(const std::string& name) {
  return std::find(kPredefinedFolders.begin(), kPredefinedFolders.end(), name) !=
         kPredefinedFolders.end();
}

std::string ShowRow(const Row& row) {
  std::string text = "(";
  for (std::size_t i = 0; i < row.size(); ++i) text += (i > 0 ? ", " : "") + row[i].Show();
  return text + ")";
}

// Example: a table keyed on `Directory` gives "SELECT * FROM `Directory` WHERE `Directory` = ?";
// the key cells are bound in key order.
std::string KeyQuery(const TableSchema& schema) {
  std::string sql = "SELECT * FROM " + Quoted(schema.name) + " WHERE ";
  for (std::size_t k = 0; k < schema.keys.size(); ++k) {
    sql += (k > 0 ? " AND " : "") + Quoted(schema.columns[schema.keys[k]]) + " = ?";
  }
  return sql;
}

}  // namespace

void MergeTable(Database& database, Database& module, const std::string& table,
                const RowRewrite& rewrite) {
  const TableSchema schema = module.Schema(table);
  if (!database.HasTable(table)) {
    database.CreateTable(schema);
  } else if (database.Schema(table).columns != schema.columns) {
    throw MergeError("The table " + table + " of the module has other columns than the database's");
  }
  const std::string keyQuery = KeyQuery(schema);
  for (Row row : module.Select("SELECT * FROM " + Quoted(table))) {
    // The key is taken after the rewrite, so a rewrite that changes a key column looks up the
    // changed key.
    if (rewrite) rewrite(schema, row);
    Row key;
    for (std::size_t k : schema.keys) key.push_back(row[k]);
    const std::vector<Row> existing = database.Select(keyQuery, key);
    if (existing.empty()) {
      database.Insert(schema, row);
      continue;
    }
    // Rows compare cell by cell, kind included, so an integer and a text that look the same
    // differ; stream cells compare by content.
    if (existing.front() == row) continue;
    // A Directory row whose first cell names a predefined folder keeps the database's row instead
    // of conflicting.
    if (table == "Directory" && IsPredefinedFolder(row[0].bytes)) continue;
    throw MergeError("Merge conflict in table " + table + " for key " + schema.KeyText(row) +
                     ": the module has " + ShowRow(row) + ", the database has " +
                     ShowRow(existing.front()));
  }
}

void MergeValidation(Database& database, Database& module, const std::vector<std::string>& tables) {
  // Nothing is added when either side lacks _Validation, or when the module's columns differ from
  // the database's.
  if (!database.HasTable("_Validation") || !module.HasTable("_Validation")) return;
  const TableSchema schema = database.Schema("_Validation");
  if (module.Schema("_Validation").columns != schema.columns) return;
  const std::string keyQuery = KeyQuery(schema);
  for (const std::string& table : tables) {
    for (const Row& row :
         module.Select("SELECT * FROM `_Validation` WHERE `Table` = ?", {Cell::Text(table)})) {
      Row key;
      for (std::size_t k : schema.keys) key.push_back(row[k]);
      // An existing key keeps the database's row, even when the module's values differ.
      if (database.Select(keyQuery, key).empty()) database.Insert(schema, row);
    }
  }
}

}  // namespace ziv::mergemod
