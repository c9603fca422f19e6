/*
 * Creates a new installer database and fills it with what every database holds before any caller
 * row: the standard tables, the root directory, the product properties, the standard sequence,
 * error and action-text rows, and default summary information. Create checks the path and
 * language, opens the database, sets its code page from the language, writes that content and
 * commits once. Close later writes the media rows, stamps the last-saved time again and commits.
 * Summary times come from SourceDateEpoch() when it gives a value at creation, otherwise from the
 * clock.
 */
#include "libs/msidbwrap/package.h"

#include <libmsi.h>

#include <filesystem>
#include <utility>

#include "libs/msidbwrap/argument_checks.h"
#include "libs/msidbwrap/database_time.h"
#include "libs/msidbwrap/standard_rows.h"
#include "libs/msidbwrap/table_component.h"
#include "libs/msidbwrap/table_directory.h"
#include "libs/msidbwrap/table_feature.h"
#include "libs/msidbwrap/table_file.h"
#include "libs/msidbwrap/table_property.h"
#include "libs/msidbwrap/table_standard.h"
#include "platform/guid.h"

namespace ziv::msidbwrap {
namespace {

// True only for a non-empty run of ASCII digits; a sign, space or separator fails, so "" and "-1"
// are both refused.
bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The ANSI code page Windows uses for a language; Western European for any other.
int CodepageForLanguage(int language) {
  // Several languages can share one code page, e.g. 1061, 1062 and 1063 all give 1257, and an
  // unlisted value such as 1033 falls to 1252.
  switch (language) {
    case 1028:
      return 950;
    case 2052:
      return 936;
    case 1041:
      return 932;
    case 1042:
      return 949;
    case 1054:
      return 874;
    case 1025:
      return 1256;
    case 1037:
      return 1255;
    case 1032:
      return 1253;
    case 1055:
      return 1254;
    case 1049:
      return 1251;
    case 1066:
      return 1258;
    case 1061:
    case 1062:
    case 1063:
      return 1257;
    case 1029:
    case 1038:
    case 1045:
    case 1048:
    case 1050:
    case 1051:
    case 1060:
      return 1250;
    default:
      return 1252;
  }
}

}  // namespace

// Guards std::stoi: a text that is not all digits, or has six or more digits, gives 1252 without
// parsing, so stoi never sees a sign or an overflowing value. For example "1041" gives 932 and
// "123456" gives 1252.
int CodepageForLanguageText(const std::string& language) {
  return IsDecimal(language) && language.size() < 6 ? CodepageForLanguage(std::stoi(language))
                                                    : 1252;
}

Package::Package(MsiDatabase db, ProductInfo product, bool createdOverExisting,
                 std::optional<Filetime> fixedTime)
    : product_(std::move(product)),
      createdOverExisting_(createdOverExisting),
      fixedTime_(fixedTime),
      tables_(std::move(db)) {}

// The fixed time is read once at creation, so with it every stamp, Close's included, is the same
// value; without it each call reads the clock again.
Filetime Package::Now() const { return fixedTime_ ? *fixedTime_ : FiletimeNow(); }

std::unique_ptr<Package> Package::Create(const std::string& path, const ProductInfo& product) {
  if (path.empty()) InvalidArgument("empty database path");
  if (!IsDecimal(product.language))
    InvalidArgument("language is not a decimal number: " + product.language);
  std::error_code ec;
  // Checked before MsiDatabase::Create touches the path; a failing check (ec set) counts as not
  // existing.
  const bool existed = std::filesystem::exists(path, ec);
  const std::optional<Filetime> fixedTime = SourceDateEpoch();
  // The first commit writes beside the path and renames over it only when the whole file
  // is written, so a refused creation leaves the path as it was: no empty database.
  std::unique_ptr<Package> package(
      new Package(MsiDatabase::Create(path), product, existed, fixedTime));
  package->tables_.Database().SetCodepage(CodepageForLanguageText(product.language));
  package->WriteStandardContent();
  // Only a failing commit is turned into MSIDBWRAP_E_OPEN_FAILED, keeping its text; failures while
  // writing the content pass through with their own code.
  try {
    package->tables_.Database().Commit();
  } catch (const WrapError& e) {
    throw WrapError(MSIDBWRAP_E_OPEN_FAILED, e.what());
  }
  return package;
}

void Package::WriteStandardContent() {
  // The tables every database has, also when no call fills them.
  for (const TableSchema* table :
       {&PropertyRecord::Schema(), &DirectoryRecord::Schema(), &FeatureRecord::Schema(),
        &ComponentRecord::Schema(), &FeatureComponentsRecord::Schema(), &FileRecord::Schema(),
        &MediaRecord::Schema(), &ErrorRecord::Schema(), &ActionTextRecord::Schema()}) {
    // Ensure creates each table at most once, so later Inserts into these tables do not create
    // them again.
    tables_.Ensure(*table);
  }
  directories_.WriteRoot();

  const std::pair<const char*, const std::string*> properties[] = {
      {"Manufacturer", &product_.manufacturer}, {"ProductName", &product_.productName},
      {"ProductCode", &product_.productCode},   {"ProductVersion", &product_.productVersion},
      {"ProductLanguage", &product_.language},  {"UpgradeCode", &product_.upgradeCode}};
  for (const auto& [name, value] : properties) {
    // Each name is claimed even when its value is empty, so NewKey never gives it out for another
    // Property row; an empty value writes no row.
    tables_.ClaimKey(PropertyRecord::Schema(), name);
    if (!value->empty()) tables_.Insert(PropertyRecord{.property = name, .value = *value});
  }

  for (const SequenceTable& sequence : StandardSequences()) {
    for (const SequenceRow& row : sequence.rows) {
      // A null condition becomes an empty text, so the record never holds a null pointer.
      tables_.Insert(SequenceRecord{.table = sequence.table,
                                    .action = row.action,
                                    .condition = row.condition ? row.condition : "",
                                    .sequence = row.sequence});
    }
  }
  for (const ErrorRow& row : StandardErrors()) {
    tables_.Insert(ErrorRecord{.error = row.number, .message = row.message});
  }
  for (const ActionTextRow& row : StandardActionTexts()) {
    tables_.Insert(ActionTextRecord{.action = row.action,
                                    .description = row.description,
                                    .templateText = row.templateText ? row.templateText : ""});
  }

  // Defaults that the caller usually replaces; a database is complete without them too.
  MsiDatabase& db = tables_.Database();
  db.SetSummaryInt(LIBMSI_PROPERTY_CODEPAGE, db.Codepage());
  db.SetSummaryText(LIBMSI_PROPERTY_TITLE, "Installation Database");
  db.SetSummaryText(LIBMSI_PROPERTY_SUBJECT, product_.productName);
  db.SetSummaryText(LIBMSI_PROPERTY_AUTHOR, product_.manufacturer);
  db.SetSummaryText(LIBMSI_PROPERTY_TEMPLATE, "Intel;" + product_.language);
  db.SetSummaryText(LIBMSI_PROPERTY_UUID, NewGuid());
  db.SetSummaryInt(LIBMSI_PROPERTY_VERSION, 200);
  db.SetSummaryInt(LIBMSI_PROPERTY_SOURCE, 0);
  db.SetSummaryFiletime(LIBMSI_PROPERTY_CREATED_TM, Now());
  db.SetSummaryFiletime(LIBMSI_PROPERTY_LASTSAVED_TM, Now());
}

void Package::SetSummaryText(int property, const std::string& text) {
  tables_.Database().SetSummaryText(property, text);
}

void Package::SetSummaryInt(int property, int32_t value) {
  tables_.Database().SetSummaryInt(property, value);
}

// Media rows are written only here, after the calls that added files, then the last-saved time is
// stamped again before the final commit.
void Package::Close() {
  files_.WriteMedia();
  tables_.Database().SetSummaryFiletime(LIBMSI_PROPERTY_LASTSAVED_TM, Now());
  tables_.Database().Commit();
}

}  // namespace ziv::msidbwrap
