#include "libs/msidbwrap/closed_database_edits.h"

#include <filesystem>

#include "libs/msidbwrap/identifiers.h"
#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/table_schema.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

void RequireKey(const std::string& name, const char* what) {
  if (!IsIdentifier(name) || name.size() > 72) {
    throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, std::string("not a valid ") + what + ": " + name);
  }
}

MsiDatabase Open(const std::string& path) {
  if (path.empty()) throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, "empty database path");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw WrapError(MSIDBWRAP_E_OPEN_FAILED, "no database at " + path);
  }
  return MsiDatabase::OpenForEdit(path);
}

}  // namespace

void SetDatabaseProperty(const std::string& path, const std::string& name,
                         const std::string& value) {
  RequireKey(name, "property name");
  MsiDatabase db = Open(path);
  db.EnsureTable(Schema("Property"));
  db.Execute("DELETE FROM `Property` WHERE `Property` = ?", {name});
  // The installer has no empty property values: empty means absent.
  if (!value.empty()) db.Insert(Schema("Property"), {name, value});
  db.Commit();
}

void DropDatabaseTable(const std::string& path, const std::string& table) {
  // Inside SQL quotes only identifiers are safe; system tables (leading '_') stay.
  RequireKey(table, "table name");
  if (table[0] == '_') {
    throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, "system tables cannot be dropped: " + table);
  }
  MsiDatabase db = Open(path);
  if (!db.TableExists(table)) throw WrapError(MSIDBWRAP_E_NOT_FOUND, "no table " + table);
  db.Execute("DROP TABLE `" + table + "`");
  if (db.TableExists("_Validation")) {
    // libmsi's DELETE skips rows when several match, so each row goes by its full key.
    for (const Row& row : db.Select("SELECT `Column` FROM `_Validation` WHERE `Table` = ?", {table})) {
      db.Execute("DELETE FROM `_Validation` WHERE `Table` = ? AND `Column` = ?", {table, row[0]});
    }
  }
  db.Commit();
}

void AddDatabaseBinary(const std::string& path, const std::string& filePath,
                       const std::string& name) {
  RequireKey(name, "binary name");
  std::error_code ec;
  if (filePath.empty() || !std::filesystem::is_regular_file(filePath, ec)) {
    throw WrapError(MSIDBWRAP_E_FILE_READ, "cannot read " + filePath);
  }
  MsiDatabase db = Open(path);
  const TableSchema& binary = Schema("Binary");
  db.EnsureTable(binary);
  db.Execute("DELETE FROM `Binary` WHERE `Name` = ?", {name});
  db.InsertWithStream(binary, {name, Cell()}, 2, filePath);
  db.Commit();
}

void RemoveNullFileVersions(const std::string& path) {
  MsiDatabase db = Open(path);
  if (!db.TableExists("File")) return;
  // Writing the database back costs as much as reading it; a file table without such
  // versions leaves the file as it is.
  if (!db.HasRow("SELECT `File` FROM `File` WHERE `Version` = '0.0.0.0'")) return;
  db.Execute("UPDATE `File` SET `Version` = ? WHERE `Version` = '0.0.0.0'", {Cell()});
  db.Commit();
}

}  // namespace ziv::msidbwrap
