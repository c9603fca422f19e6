// Two releases of a small product, a properties file naming them, and what tests read
// back from the patch built between them.
#pragma once

#include <libmsi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "libs/patchwiz/patch_builder.h"
#include "msidbwrap/msi_reader.h"
#include "temp_folder.h"

namespace ziv::patchwiz::testing {

using msidbwrap::testing::Query;
using msidbwrap::testing::TextRow;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens the database read-only with the patch flag and returns one summary string; "<cannot open>"
// when the open fails, and empty when there is no summary or no such property.
inline std::string Summary(const std::string& path, LibmsiProperty property) {
  LibmsiDatabase* db = libmsi_database_new(
      path.c_str(), static_cast<LibmsiDbFlags>(LIBMSI_DB_FLAGS_READONLY | LIBMSI_DB_FLAGS_PATCH),
      nullptr, nullptr);
  if (!db) return "<cannot open>";
  LibmsiSummaryInfo* info = libmsi_summary_info_new(db, 0, nullptr);
  const gchar* text = info ? libmsi_summary_info_get_string(info, property, nullptr) : nullptr;
  std::string value = text ? text : "";
  if (info) g_object_unref(info);
  g_object_unref(db);
  return value;
}

// The table name goes into backquotes as it stands; SELECT * keeps the table's own column order.
inline std::vector<TextRow> Rows(const std::string& db, const std::string& table) {
  return Query(db, "SELECT * FROM `" + table + "`");
}

// The constructor only fills the recipes and paths; nothing is on disk until Write, so a test may
// change first or second in between.
struct Releases {
  ziv::testing::TempFolder folder;
  ImageRecipe first, second;
  std::string target, upgraded, pcp, patch, log;

  // The second release differs from the first by version, one removed, one changed and one added
  // file, a changed registry value and a new value holding quotes and a comma.
  Releases() {
    first.files = {{"keep.txt", "same"}, {"change.txt", "old text"}, {"gone.txt", "removed later"}};
    first.registry = {{"Version", "1.0"}, {"Path", "C:\\app"}};
    second = first;
    second.version = "1.0.1";
    second.files.erase("gone.txt");
    second.files["change.txt"] = "new, longer text";
    second.files["added.txt"] = "brand new";
    second.registry["Version"] = "1.1";
    second.registry["Extra"] = "\"quoted\", with comma";
    pcp = folder / "patch.pcp";
    patch = folder / "patch.msp";
    log = folder / "patch.msp.log";
  }
  void Write() {
    target = WriteImage(folder / "r1", first);
    upgraded = WriteImage(folder / "r2", second);
  }
  // Each call rewrites the properties file, so a test can build once with and once without
  // ignoreMissing.
  bool Build(bool ignoreMissing = false) {
    WritePcp(pcp, upgraded, {target}, ignoreMissing);
    return CreatePatchPackage(pcp, patch, log, folder / "patch.msp.tmp", true);
  }
};

// Rows without the columns a patch may set apart from the upgraded database's.
inline std::vector<TextRow> WithoutColumn(std::vector<TextRow> rows, std::size_t column) {
  // Each row must have more than column entries. Removing the higher column first, as with 7 then
  // 6, keeps the lower index pointing at the same column.
  for (TextRow& row : rows) row.erase(row.begin() + static_cast<long>(column));
  // Sorting lets two tables be compared regardless of row order.
  std::sort(rows.begin(), rows.end());
  return rows;
}

}  // namespace ziv::patchwiz::testing
