#include "libs/msidbwrap/closed_database_edits.h"

#include <filesystem>
#include <memory>

#include "libs/msidbwrap/identifiers.h"
#include "libs/msidbwrap/kept_database.h"
#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/package_tables.h"
#include "libs/msidbwrap/table_binary.h"
#include "libs/msidbwrap/table_property.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

void RequireKey(const std::string& name, const char* what) {
  if (!IsIdentifier(name) || name.size() > 72) {
    throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, std::string("not a valid ") + what + ": " + name);
  }
}

void RequireDatabaseFile(const std::string& path) {
  if (path.empty()) throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, "empty database path");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw WrapError(MSIDBWRAP_E_OPEN_FAILED, "no database at " + path);
  }
}

// Edits answer whether they changed the database; they own their values, because a
// batch may make them again (see KeptDatabase).
void EditDatabase(KeptDatabase& kept, const std::string& path, const KeptDatabase::Edit& edit) {
  RequireDatabaseFile(path);
  kept.Apply(path, edit);
}

}  // namespace

void SetDatabaseProperty(KeptDatabase& kept, const std::string& path, const std::string& name,
                         const std::string& value) {
  RequireKey(name, "property name");
  EditDatabase(kept, path, [name, value](MsiDatabase& db) {
    db.EnsureTable(PropertyRecord::Schema());
    db.Execute("DELETE FROM `Property` WHERE `Property` = ?", {name});
    // The installer has no empty property values: empty means absent.
    if (!value.empty()) InsertRecord(db, PropertyRecord{.property = name, .value = value});
    return true;
  });
}

void DropDatabaseTable(KeptDatabase& kept, const std::string& path, const std::string& table) {
  // Inside SQL quotes only identifiers are safe; system tables (leading '_') stay.
  RequireKey(table, "table name");
  if (table[0] == '_') {
    throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, "system tables cannot be dropped: " + table);
  }
  // Shared, not borrowed: a batch may run the edit again after this call has returned.
  auto missing = std::make_shared<bool>(false);
  EditDatabase(kept, path, [table, missing](MsiDatabase& db) {
    *missing = !db.TableExists(table);
    if (*missing) return false;
    db.Execute("DROP TABLE `" + table + "`");
    if (db.TableExists("_Validation")) {
      // libmsi's DELETE skips rows when several match, so each row goes by its full key.
      for (const Row& row :
           db.Select("SELECT `Column` FROM `_Validation` WHERE `Table` = ?", {table})) {
        db.Execute("DELETE FROM `_Validation` WHERE `Table` = ? AND `Column` = ?", {table, row[0]});
      }
    }
    return true;
  });
  if (*missing) throw WrapError(MSIDBWRAP_E_NOT_FOUND, "no table " + table);
}

void AddDatabaseBinary(KeptDatabase& kept, const std::string& path, const std::string& filePath,
                       const std::string& name) {
  RequireKey(name, "binary name");
  std::error_code ec;
  if (filePath.empty() || !std::filesystem::is_regular_file(filePath, ec)) {
    throw WrapError(MSIDBWRAP_E_FILE_READ, "cannot read " + filePath);
  }
  EditDatabase(kept, path, [filePath, name](MsiDatabase& db) {
    db.EnsureTable(BinaryRecord::Schema());
    db.Execute("DELETE FROM `Binary` WHERE `Name` = ?", {name});
    InsertRecordWithStream(db, BinaryRecord{.name = name, .dataFile = filePath});
    return true;
  });
}

void RemoveNullFileVersions(KeptDatabase& kept, const std::string& path) {
  EditDatabase(kept, path, [](MsiDatabase& db) {
    // Writing the database back costs as much as reading it; a file table without such
    // versions leaves the file as it is.
    if (!db.TableExists("File") ||
        !db.HasRow("SELECT `File` FROM `File` WHERE `Version` = '0.0.0.0'")) {
      return false;
    }
    db.Execute("UPDATE `File` SET `Version` = ? WHERE `Version` = '0.0.0.0'", {Cell()});
    return true;
  });
}

}  // namespace ziv::msidbwrap
