/*
 * Builds test inputs for the patch tools: a minimal installer database with its files on disk, a
 * patch properties file, a sub-storage copied out of a compound file, and a database copied and
 * then transformed. Run executes each SQL statement through libmsi and turns any failure into an
 * exception. WriteImage uses Run to create the tables, add one component, feature link and file
 * row per recipe file, and then write the summary information before committing. ApplyTransform
 * works only when built with the transform tool, which it runs under wine.
 */
#include "image_fixture.h"

#include <libmsi.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "libs/compound/compound_storage.h"
#include "patch/patch_properties.h"
#include "wine_support.h"

namespace ziv::patchwiz::testing {

using namespace ziv::compound;
namespace {

// The values fill record fields 1..n in order as strings, one for each ? placeholder; with no
// values the query runs without a record. The query and record are released before any exception
// is thrown, and "?" stands in when libmsi gives no error message.
void Run(LibmsiDatabase* db, const std::string& sql, const std::vector<std::string>& values = {}) {
  GError* error = nullptr;
  LibmsiQuery* query = libmsi_query_new(db, sql.c_str(), &error);
  if (!query) throw std::runtime_error("bad query " + sql);
  LibmsiRecord* record =
      values.empty() ? nullptr : libmsi_record_new(static_cast<guint>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i)
    libmsi_record_set_string(record, static_cast<guint>(i + 1), values[i].c_str());
  const bool ok = libmsi_query_execute(query, record, &error);
  if (record) g_object_unref(record);
  g_object_unref(query);
  if (!ok) {
    std::string message = error ? error->message : "?";
    if (error) g_error_free(error);
    throw std::runtime_error("failed: " + sql + ": " + message);
  }
}

}  // namespace

std::string WriteImage(const std::string& folder, const ImageRecipe& recipe) {
  namespace fs = std::filesystem;
  const std::string data = folder + "/data";
  fs::create_directories(data + "/app");
  const std::string path = data + "/product.msi";
  GError* error = nullptr;
  // The database is created at data/product.msi. APPDIR's DefaultDir "App:app" names the source
  // folder app, so the files written under data/app are where the installer looks for them.
  LibmsiDatabase* db = libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_CREATE, nullptr, &error);
  if (!db) throw std::runtime_error("cannot create " + path);
  Run(db,
      "CREATE TABLE `Property` (`Property` CHAR(72) NOT NULL, `Value` LONGCHAR NOT NULL "
      "LOCALIZABLE PRIMARY KEY `Property`)");
  Run(db,
      "CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), "
      "`DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)");
  Run(db,
      "CREATE TABLE `Feature` (`Feature` CHAR(38) NOT NULL, `Feature_Parent` CHAR(38), `Title` "
      "CHAR(64) LOCALIZABLE, `Description` CHAR(255) LOCALIZABLE, `Display` SHORT, `Level` SHORT "
      "NOT NULL, `Directory_` CHAR(72), `Attributes` SHORT NOT NULL PRIMARY KEY `Feature`)");
  Run(db,
      "CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), "
      "`Directory_` CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), "
      "`KeyPath` CHAR(72) PRIMARY KEY `Component`)");
  Run(db,
      "CREATE TABLE `FeatureComponents` (`Feature_` CHAR(38) NOT NULL, `Component_` CHAR(72) NOT "
      "NULL PRIMARY KEY `Feature_`, `Component_`)");
  Run(db,
      "CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `FileName` "
      "CHAR(255) NOT NULL LOCALIZABLE, `FileSize` LONG NOT NULL, `Version` CHAR(72), `Language` "
      "CHAR(20), `Attributes` SHORT, `Sequence` LONG NOT NULL PRIMARY KEY `File`)");
  Run(db,
      "CREATE TABLE `Media` (`DiskId` SHORT NOT NULL, `LastSequence` LONG NOT NULL, `DiskPrompt` "
      "CHAR(64) LOCALIZABLE, `Cabinet` CHAR(255), `VolumeLabel` CHAR(32), `Source` CHAR(72) "
      "PRIMARY KEY `DiskId`)");
  Run(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)",
      {"ProductCode", recipe.productCode});
  Run(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)",
      {"UpgradeCode", recipe.upgradeCode});
  Run(db, "INSERT INTO `Property` (`Property`, `Value`) VALUES (?, ?)",
      {"ProductVersion", recipe.version});
  Run(db, "INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('TARGETDIR', 'SourceDir')");
  Run(db,
      "INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES ('APPDIR', "
      "'TARGETDIR', 'App:app')");
  Run(db, "INSERT INTO `Feature` (`Feature`, `Level`, `Attributes`) VALUES ('Main', 1, 0)");
  // Sequences count up from 1 in recipe order; for example, three files get 1, 2 and 3, and
  // Media's LastSequence becomes 3.
  int sequence = 0;
  for (const auto& [key, content] : recipe.files) {
    const std::string component = "C_" + key;
    Run(db,
        "INSERT INTO `Component` (`Component`, `Directory_`, `Attributes`, `KeyPath`) VALUES (?, "
        "'APPDIR', 0, ?)",
        {component, key});
    Run(db, "INSERT INTO `FeatureComponents` (`Feature_`, `Component_`) VALUES ('Main', ?)",
        {component});
    // The FileName uses the short|long form, with x as the short name and the key as the long
    // name. FileSize is the byte length of the content.
    Run(db,
        "INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Attributes`, "
        "`Sequence`) VALUES (?, ?, ?, " +
            std::to_string(content.size()) + ", 0, " + std::to_string(++sequence) + ")",
        {key, component, "x|" + key});
    // A file listed in missingOnDisk keeps its database rows but is not written to disk.
    bool missing = false;
    for (const auto& m : recipe.missingOnDisk) missing = missing || m == key;
    if (!missing) std::ofstream(data + "/app/" + key, std::ios::binary) << content;
  }
  Run(db, "INSERT INTO `Media` (`DiskId`, `LastSequence`) VALUES (1, " + std::to_string(sequence) +
              ")");
  // The Registry table is created only when the recipe has entries. Each row uses Root 2, the
  // local machine root, with key Software\Test and row key R_ plus the name.
  if (!recipe.registry.empty()) {
    Run(db,
        "CREATE TABLE `Registry` (`Registry` CHAR(72) NOT NULL, `Root` SHORT NOT NULL, `Key` "
        "CHAR(255) NOT NULL LOCALIZABLE, `Name` CHAR(255) LOCALIZABLE, `Value` LONGCHAR "
        "LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Registry`)");
    for (const auto& [name, value] : recipe.registry) {
      Run(db,
          "INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Value`, `Component_`) "
          "VALUES (?, 2, 'Software\\Test', ?, ?, 'C_reg')",
          {"R_" + name, name, value});
    }
  }
  // Template, revision code and word count are set; a word count of 0 marks long file names and an
  // uncompressed source, which matches the loose files under data/app.
  LibmsiSummaryInfo* info = libmsi_summary_info_new(db, 5, nullptr);
  libmsi_summary_info_set_string(info, LIBMSI_PROPERTY_TEMPLATE, "Intel;1033", nullptr);
  libmsi_summary_info_set_string(info, LIBMSI_PROPERTY_UUID,
                                 "{99999999-2222-3333-4444-555555555555}", nullptr);
  libmsi_summary_info_set_int(info, LIBMSI_PROPERTY_SOURCE, 0, nullptr);
  // The summary stream is persisted before the commit, so the commit writes it along with the
  // tables.
  libmsi_summary_info_persist(info, nullptr);
  g_object_unref(info);
  libmsi_database_commit(db, nullptr);
  g_object_unref(db);
  return path;
}

// Uses the opposite settings flags from the properties tests, fixed metadata that includes a comma
// and quotes, and a new family name on each call.
void WritePcp(const std::string& path, const std::string& upgraded,
              const std::vector<std::string>& targets, bool ignoreMissingFiles) {
  MsiHandle db = CreatePatchPropertiesDatabase(path);
  WritePatchProperties(db, false, true, false);
  PatchMetadata metadata;
  metadata.manufacturer = "Maker";
  metadata.productName = "Product";
  metadata.displayName = "Fix 1";
  metadata.description = "Fixes, \"quoted\"";
  metadata.classification = "Hotfix";
  WritePatchMetadata(db, metadata);
  const std::string family = NewPatchFamilyName();
  WriteImageFamily(db, family);
  WriteUpgradedImage(db, upgraded, family, "UPGRADE");
  WriteTargetImages(db, "UPGRADE", targets, ignoreMissingFiles);
  ClosePatchPropertiesDatabase(db);
}

// Copies a named sub-storage, such as a transform inside a patch, into its own compound file. It
// throws when the name is missing or names a stream.
void ExtractStorage(const std::string& compoundFile, const std::string& storage,
                    const std::string& target) {
  const StorageNode root = ReadCompoundFile(compoundFile);
  const StorageNode* child = root.Child(storage);
  if (!child || !child->isStorage) throw std::runtime_error("no storage " + storage);
  WriteCompoundFile(target, *child);
}

// The database is copied first, replacing any earlier copy, so the transform changes only the copy
// and the path returned is that copy. A nonzero exit from the tool under wine throws with its
// output. Without the tool the copy is still made and then an exception is thrown.
std::string ApplyTransform(const std::string& database, const std::string& transform,
                           const std::string& copy) {
  std::filesystem::copy_file(database, copy, std::filesystem::copy_options::overwrite_existing);
#ifdef ZIV_APPLY_TRANSFORM_TOOL
  std::string output;
  const int result = ziv::testing::RunWine(std::string("'") + ZIV_APPLY_TRANSFORM_TOOL + "' '" +
                                               ziv::testing::WinePath(copy) + "' '" +
                                               ziv::testing::WinePath(transform) + "'",
                                           &output);
  if (result != 0) {
    throw std::runtime_error("the transform " + transform +
                             " does not apply: " + std::to_string(result) + " " + output);
  }
  return copy;
#else
  (void)transform;
  throw std::runtime_error("built without the transform tool");
#endif
}

}  // namespace ziv::patchwiz::testing
