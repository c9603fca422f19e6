/*
 * Builds the patch creation properties database the wizard reads. CreatePatchPropertiesDatabase
 * makes the file and its ten tables, and the Write functions each add rows through InsertPatchRow.
 * ClosePatchPropertiesDatabase then commits and releases the handle. InsertPatchRow turns column
 * names into a parameterised INSERT and fills a record whose fields are typed by a parallel list,
 * committing after every row. No library result is checked here, so the caller judges success from
 * the file on disk.
 */
#include "patch/patch_properties.h"

#include <charconv>
#include <cstdio>

#include "platform/guid.h"
#include "platform/local_time.h"

namespace ziv {
namespace {

// Each statement is run once, in this order, by CreatePatchPropertiesDatabase on a newly created
// file.
constexpr const char* kTableStatements[] = {
    "CREATE TABLE `Properties` (`Name` CHAR(72) NOT NULL,`Value` CHAR(128) LOCALIZABLE PRIMARY KEY "
    "`Name`)",
    "CREATE TABLE `ImageFamilies` (`Family` CHAR(8) NOT NULL,`MediaSrcPropName` "
    "CHAR(72),`MediaDiskId` SHORT,`FileSequenceStart` SHORT,`DiskPrompt` CHAR(128),`VolumeLabel` "
    "CHAR(32) PRIMARY KEY `Family`)",
    "CREATE TABLE `UpgradedImages` (`Upgraded` CHAR(13) NOT NULL,`MsiPath` CHAR(255) NOT "
    "NULL,`PatchMsiPath` CHAR(255),`SymbolPaths` CHAR(255),`Family` CHAR(8) NOT NULL PRIMARY KEY "
    "`Upgraded`)",
    "CREATE TABLE `TargetImages` (`Target` CHAR(13) NOT NULL,`MsiPath` CHAR(255) NOT "
    "NULL,`SymbolPaths` CHAR(255),`Upgraded` CHAR(13) NOT NULL,`Order` SHORT NOT "
    "NULL,`ProductValidateFlags` CHAR(16),`IgnoreMissingSrcFiles` SHORT NOT NULL PRIMARY KEY "
    "`Target`)",
    "CREATE TABLE `UpgradedFiles_OptionalData` (`Upgraded` CHAR(13) NOT NULL,`FTK` CHAR(255) NOT "
    "NULL,`SymbolPaths` CHAR(255),`AllowIgnoreOnPatchError` SHORT,`IncludeWholeFile` SHORT PRIMARY "
    "KEY `Upgraded`,`FTK`)",
    "CREATE TABLE `FamilyFileRanges` (`Family` CHAR(13) NOT NULL,`FTK` CHAR(128) NOT "
    "NULL,`RetainOffsets` CHAR(128) NOT NULL,`RetainLengths` CHAR(128) NOT NULL PRIMARY KEY "
    "`Family`,`FTK`)",
    "CREATE TABLE `TargetFiles_OptionalData` (`Target` CHAR(13) NOT NULL,`FTK` CHAR(255) NOT "
    "NULL,`SymbolPaths` CHAR(255),`IgnoreOffsets` CHAR(255),`IgnoreLengths` "
    "CHAR(255),`RetainOffsets` CHAR(255) PRIMARY KEY `Target`,`FTK`)",
    "CREATE TABLE `ExternalFiles` (`Family` CHAR(8) NOT NULL,`FTK` CHAR(128) NOT NULL,`FilePath` "
    "CHAR(255) NOT NULL,`SymbolPaths` CHAR(255),`IgnoreOffsets` CHAR(255),`IgnoreLengths` "
    "CHAR(255),`RetainOffsets` CHAR(255),`Order` SHORT NOT NULL PRIMARY KEY "
    "`Family`,`FTK`,`FilePath`)",
    "CREATE TABLE `UpgradedFilesToIgnore` (`Upgraded` CHAR(13) NOT NULL,`FTK` CHAR(255) NOT NULL "
    "PRIMARY KEY `Upgraded`,`FTK`)",
    "CREATE TABLE `MsiPatchMetadata` (`Company` CHAR(255),`Property` CHAR(255) NOT NULL,`Value` "
    "CHAR(255) PRIMARY KEY `Company`,`Property`)",
};

constexpr const char* kProductValidateFlags = "0x00000922";

const char* Flag(bool on) { return on ? "1" : "0"; }

// "-1" maps to the null integer so that callers can leave an integer column empty. Text from_chars
// cannot parse gives 0, and characters after the leading digits are ignored; for example, "12ab"
// gives 12.
int32_t IntegerValue(const std::string& text) {
  if (text == "-1") return MSI_NULL_INTEGER;
  int32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Runs a statement that returns no rows; the view handle closes when the function returns.
void Execute(const MsiHandle& database, const char* statement) {
  MsiHandle view;
  MsiDatabaseOpenViewA(database.Get(), statement, view.Receive());
  MsiViewExecute(view.Get(), 0);
}

}  // namespace

MsiHandle CreatePatchPropertiesDatabase(const std::string& path) {
  MsiHandle database;
  // The file is created as a new database before the tables are added.
  MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_CREATE, database.Receive());
  for (const char* statement : kTableStatements) Execute(database, statement);
  return database;
}

bool InsertPatchRow(const MsiHandle& database, const std::string& table,
                    const std::vector<std::string>& columns, const std::vector<std::string>& types,
                    const std::vector<std::string>& values) {
  // For example, table T with columns A and B builds INSERT INTO `T` (`A`,`B`) VALUES (?,?).
  std::string statement = "INSERT INTO `" + table + "` (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    statement += '`' + columns[i] + '`' + (i + 1 < columns.size() ? "," : ")");
  }
  statement += " VALUES (";
  for (std::size_t i = 0; i < columns.size(); ++i)
    statement += i + 1 < columns.size() ? "?," : "?)";

  MsiHandle view;
  MsiDatabaseOpenViewA(database.Get(), statement.c_str(), view.Receive());
  // The record has one field per value, numbered from 1. A value with no matching entry in types
  // is written as an integer.
  MsiHandle record(MsiCreateRecord(static_cast<uint32_t>(values.size())));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto field = static_cast<uint32_t>(i + 1);
    if (i < types.size() && types[i] == "S") {
      MsiRecordSetStringA(record.Get(), field, values[i].c_str());
    } else {
      MsiRecordSetInteger(record.Get(), field, IntegerValue(values[i]));
    }
  }
  // Executing the view with the record binds its fields to the ? markers in order.
  MsiViewExecute(view.Get(), record.Get());
  record.Close();
  view.Close();
  // Each row is committed as soon as it is inserted.
  MsiDatabaseCommit(database.Get());
  return true;
}

void WritePatchProperties(const MsiHandle& database, bool keepTemporaryFolder,
                          bool includeWholeFilesOnly, bool optimizeForLargeFiles) {
  // Fixed rows, three project flags and a new PatchGUID. All of them are stored as strings in
  // Properties.
  const std::pair<std::string, std::string> rows[] = {
      {"AllowProductCodeMismatches", "1"},
      {"AllowProductVersionMajorMismatches", "1"},
      {"ApiPatchingSymbolFlags", "0x00000000"},
      {"ApiPatchingOptionFlags", "0x00100001"},
      {"DontRemoveTempFolderWhenFinished", Flag(keepTemporaryFolder)},
      {"IncludeWholeFilesOnly", Flag(includeWholeFilesOnly)},
      {"ListOfTargetProductCodes", "*"},
      {"OptimizePatchSizeForLargeFiles", Flag(optimizeForLargeFiles)},
      {"PatchGUID", NewGuid()},
      {"MinimumRequiredMsiVersion", "200"},
  };
  for (const auto& [name, value] : rows) {
    InsertPatchRow(database, "Properties", {"Name", "Value"}, {"S", "S"}, {name, value});
  }
}

std::string PatchCreationTimeText() {
  const LocalDateTime now = CurrentLocalDateTime();
  char text[32];
  // Every field is zero-padded to two digits, and the year is taken modulo 100. The character
  // between hour and minute comes from TimeSeparator.
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d%c%02d", now.month, now.day, now.year % 100,
                now.hour, TimeSeparator(), now.minute);
  return text;
}

void WritePatchMetadata(const MsiHandle& database, const PatchMetadata& metadata) {
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back("AllowRemoval", Flag(metadata.allowRemoval));
  // CreationTimeUTC is written only when requested. Every other row is written even when its value
  // is empty.
  if (metadata.recordCreationTime) rows.emplace_back("CreationTimeUTC", PatchCreationTimeText());
  rows.emplace_back("ManufacturerName", metadata.manufacturer);
  rows.emplace_back("TargetProductName", metadata.productName);
  rows.emplace_back("MoreInfoURL", metadata.moreInfoUrl);
  rows.emplace_back("DisplayName", metadata.displayName);
  rows.emplace_back("Description", metadata.description);
  rows.emplace_back("Classification", metadata.classification);
  for (const auto& [property, value] : rows) {
    // Company is empty in every row, so within that empty company each property name appears once.
    InsertPatchRow(database, "MsiPatchMetadata", {"Company", "Property", "Value"}, {"S", "S", "S"},
                   {"", property, value});
  }
}

// Drops the first character of NewGuid's text and keeps the next eight, which fit the CHAR(8)
// Family column.
std::string NewPatchFamilyName() { return NewGuid().substr(1, 8); }

void WriteImageFamily(const MsiHandle& database, const std::string& familyName) {
  InsertPatchRow(database, "ImageFamilies",
                 {"Family", "MediaSrcPropName", "MediaDiskId", "FileSequenceStart", "DiskPrompt",
                  "VolumeLabel"},
                 {"S", "S", "I", "I", "S", "S"}, {familyName, "", "-1", "-1", "", ""});
}

void WriteUpgradedImage(const MsiHandle& database, const std::string& upgradedDatabasePath,
                        const std::string& familyName, const std::string& upgradedName) {
  InsertPatchRow(
      database, "UpgradedImages", {"Upgraded", "MsiPath", "PatchMsiPath", "SymbolPaths", "Family"},
      {"S", "S", "S", "S", "S"}, {upgradedName, upgradedDatabasePath, "", "", familyName});
}

void WriteTargetImages(const MsiHandle& database, const std::string& upgradedName,
                       const std::vector<std::string>& referenceDatabases, bool upgradeTargetFlag) {
  // Targets are named TARGET1, TARGET2 and so on, and Order uses the same 1-based number, so the
  // wizard sees them in reference order.
  for (std::size_t i = 0; i < referenceDatabases.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    InsertPatchRow(database, "TargetImages",
                   {"Target", "MsiPath", "SymbolPaths", "Upgraded", "Order", "ProductValidateFlags",
                    "IgnoreMissingSrcFiles"},
                   {"S", "S", "S", "S", "I", "S", "I"},
                   {"TARGET" + n, referenceDatabases[i], "", upgradedName, n, kProductValidateFlags,
                    Flag(upgradeTargetFlag)});
  }
}

// The final commit comes before the handle closes, so the file on disk holds every row when the
// flow tests it.
void ClosePatchPropertiesDatabase(MsiHandle& database) {
  MsiDatabaseCommit(database.Get());
  database.Close();
}

}  // namespace ziv
