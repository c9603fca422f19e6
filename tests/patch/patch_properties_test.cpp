/*
 * Tests the patch-properties writer by building a whole properties database through one fixed
 * sequence of calls and reading the result back with SQL queries. The sequence is create,
 * settings, metadata, a fresh family name, one image family, one upgraded image, the target
 * images, then close. PcpFile gives each test its own temporary folder and file path. The checks
 * cover the table layout, the Properties and MsiPatchMetadata rows, text with punctuation stored
 * unchanged, how families, the upgraded image and the targets name each other, integer conversion
 * in InsertPatchRow, and that creating on an existing path starts over.
 */
#include "patch/patch_properties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "msidbwrap/msi_reader.h"
#include "temp_folder.h"

namespace ziv {
namespace {

using msidbwrap::testing::kNull;
using msidbwrap::testing::Query;
using msidbwrap::testing::TextRow;

// folder is declared before path, so it is constructed first; path is built from it during member
// initialization.
struct PcpFile {
  ziv::testing::TempFolder folder;
  std::string path = folder / "patch.pcp";
};

// The upgraded image name "UPGRADE" is passed to both WriteUpgradedImage and WriteTargetImages, so
// every target row names the one upgraded row. Closing comes last so the rows are in the file
// before any query reads it. The flags true, false, true are the ones the Properties test expects
// as 1, 0, 1, and the final true is the IgnoreMissingSrcFiles value "1" checked for the targets.
std::string WriteWhole(const std::string& path, const PatchMetadata& metadata,
                       const std::vector<std::string>& targets, std::string* family = nullptr) {
  MsiHandle db = CreatePatchPropertiesDatabase(path);
  WritePatchProperties(db, true, false, true);
  WritePatchMetadata(db, metadata);
  const std::string name = NewPatchFamilyName();
  WriteImageFamily(db, name);
  WriteUpgradedImage(db, "/out/Upgraded Package/data/app.msi", name, "UPGRADE");
  WriteTargetImages(db, "UPGRADE", targets, true);
  ClosePatchPropertiesDatabase(db);
  if (family) *family = name;
  return path;
}

TEST(PatchProperties, TenTablesWithTheirColumnsAndOnlyFiveFilled) {
  PcpFile pcp;
  WriteWhole(pcp.path, {}, {"/a/1.msi"});
  ASSERT_TRUE(std::filesystem::exists(pcp.path));
  const auto columns = Query(pcp.path, "SELECT `Table`, `Number`, `Name` FROM `_Columns`");
  std::map<std::string, std::vector<std::string>> byTable;
  // row[0] is the table and row[2] the column name; Number is selected but not used, so the column
  // lists keep the order the query returns them in, and the vector comparison below depends on
  // that order.
  for (const TextRow& row : columns) byTable[row[0]].push_back(row[2]);
  const std::map<std::string, std::vector<std::string>> expected = {
      {"Properties", {"Name", "Value"}},
      {"ImageFamilies",
       {"Family", "MediaSrcPropName", "MediaDiskId", "FileSequenceStart", "DiskPrompt",
        "VolumeLabel"}},
      {"UpgradedImages", {"Upgraded", "MsiPath", "PatchMsiPath", "SymbolPaths", "Family"}},
      {"TargetImages",
       {"Target", "MsiPath", "SymbolPaths", "Upgraded", "Order", "ProductValidateFlags",
        "IgnoreMissingSrcFiles"}},
      {"UpgradedFiles_OptionalData",
       {"Upgraded", "FTK", "SymbolPaths", "AllowIgnoreOnPatchError", "IncludeWholeFile"}},
      {"FamilyFileRanges", {"Family", "FTK", "RetainOffsets", "RetainLengths"}},
      {"TargetFiles_OptionalData",
       {"Target", "FTK", "SymbolPaths", "IgnoreOffsets", "IgnoreLengths", "RetainOffsets"}},
      {"ExternalFiles",
       {"Family", "FTK", "FilePath", "SymbolPaths", "IgnoreOffsets", "IgnoreLengths",
        "RetainOffsets", "Order"}},
      {"UpgradedFilesToIgnore", {"Upgraded", "FTK"}},
      {"MsiPatchMetadata", {"Company", "Property", "Value"}},
  };
  EXPECT_EQ(byTable, expected);
  // These five tables are created but WriteWhole writes no rows to them; the other five each get
  // at least one row.
  for (const char* empty : {"UpgradedFiles_OptionalData", "FamilyFileRanges",
                            "TargetFiles_OptionalData", "ExternalFiles", "UpgradedFilesToIgnore"}) {
    EXPECT_TRUE(Query(pcp.path, std::string("SELECT * FROM `") + empty + "`").empty()) << empty;
  }
}

// Two files written the same way must differ only in PatchGUID, which shows the code is newly made
// on each creation.
TEST(PatchProperties, PropertiesRowsCarryTheSettingsAndANewPatchCode) {
  PcpFile first, second;
  WriteWhole(first.path, {}, {"/a/1.msi"});
  WriteWhole(second.path, {}, {"/a/1.msi"});
  std::map<std::string, std::string> values;
  for (const TextRow& row : Query(first.path, "SELECT `Name`, `Value` FROM `Properties`")) {
    values[row[0]] = row[1];
  }
  // Ten rows in all; seven are checked below, the remaining three only by this count.
  EXPECT_EQ(values.size(), 10u);
  EXPECT_EQ(values["DontRemoveTempFolderWhenFinished"], "1");
  EXPECT_EQ(values["IncludeWholeFilesOnly"], "0");
  EXPECT_EQ(values["OptimizePatchSizeForLargeFiles"], "1");
  EXPECT_EQ(values["ApiPatchingOptionFlags"], "0x00100001");
  EXPECT_EQ(values["ListOfTargetProductCodes"], "*");
  EXPECT_EQ(values["MinimumRequiredMsiVersion"], "200");
  // Braces around uppercase hex groups of 8-4-4-4-12.
  EXPECT_TRUE(std::regex_match(values["PatchGUID"],
                               std::regex(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})")));
  const auto other =
      Query(second.path, "SELECT `Value` FROM `Properties` WHERE `Name` = 'PatchGUID'");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_NE(other[0][0], values["PatchGUID"]);
}

// Each pass gets its own file, so the only difference between the two databases is the
// recordCreationTime flag.
TEST(PatchProperties, CreationTimeRowOnlyWhenAskedFor) {
  for (const bool record : {false, true}) {
    PcpFile pcp;
    PatchMetadata metadata;
    metadata.recordCreationTime = record;
    metadata.allowRemoval = false;
    metadata.classification = "Hotfix";
    WriteWhole(pcp.path, metadata, {"/a/1.msi"});
    const auto rows =
        Query(pcp.path, "SELECT `Company`, `Property`, `Value` FROM `MsiPatchMetadata`");
    // CreationTimeUTC is the single extra row: 7 rows without it, 8 with it.
    EXPECT_EQ(rows.size(), record ? 8u : 7u);
    std::map<std::string, std::string> values;
    for (const TextRow& row : rows) {
      // Every metadata row is written with a null Company.
      EXPECT_EQ(row[0], kNull);
      values[row[1]] = row[2];
    }
    EXPECT_EQ(values.count("CreationTimeUTC"), record ? 1u : 0u);
    if (record) {
      // Two-digit date fields and hours and minutes, with no seconds, for example 12-31-24 23:59.
      EXPECT_TRUE(
          std::regex_match(values["CreationTimeUTC"], std::regex(R"(\d\d-\d\d-\d\d \d\d:\d\d)")));
    }
    EXPECT_EQ(values["AllowRemoval"], "0");
    EXPECT_EQ(values["Classification"], "Hotfix");
  }
}

// Commas, double and single quotes, backticks and semicolons must reach the table unchanged,
// whether in metadata or in a target path.
TEST(PatchProperties, TextsWithCommasQuotesAndBlanksAreStoredWhole) {
  PcpFile pcp;
  PatchMetadata metadata;
  metadata.productName = "Widget, \"Pro\" Edition";
  metadata.description = "Fixes: a, b and 'c' \"quoted\"";
  metadata.manufacturer = "Acme `Works`; Ltd.";
  WriteWhole(pcp.path, metadata, {"/a/with, comma/1.msi"});
  std::map<std::string, std::string> values;
  for (const TextRow& row : Query(pcp.path, "SELECT `Property`, `Value` FROM `MsiPatchMetadata`")) {
    values[row[0]] = row[1];
  }
  EXPECT_EQ(values["TargetProductName"], metadata.productName);
  EXPECT_EQ(values["Description"], metadata.description);
  EXPECT_EQ(values["ManufacturerName"], metadata.manufacturer);
  // A metadata text left unset is stored as null, not as an empty string.
  EXPECT_EQ(values["MoreInfoURL"], kNull);
  EXPECT_EQ(Query(pcp.path, "SELECT `MsiPath` FROM `TargetImages`")[0][0], "/a/with, comma/1.msi");
}

// With three targets the rows are TARGET1..TARGET3 in input order, each with its index as Order;
// for example "/r/2.msi" gives TARGET2 with Order "2", the fixed validate flags 0x00000922 and
// IgnoreMissingSrcFiles "1".
TEST(PatchProperties, ImagesNameTheFamilyAndTargetsInOrder) {
  PcpFile pcp;
  std::string family;
  WriteWhole(pcp.path, {}, {"/r/1.msi", "/r/2.msi", "/r/3.msi"}, &family);
  // The family name is eight uppercase hex digits.
  EXPECT_TRUE(std::regex_match(family, std::regex("[0-9A-F]{8}")));

  const auto families = Query(pcp.path, "SELECT * FROM `ImageFamilies`");
  ASSERT_EQ(families.size(), 1u);
  EXPECT_EQ(families[0], (TextRow{family, kNull, kNull, kNull, kNull, kNull}));

  const auto upgraded = Query(pcp.path, "SELECT * FROM `UpgradedImages`");
  ASSERT_EQ(upgraded.size(), 1u);
  EXPECT_EQ(upgraded[0],
            (TextRow{"UPGRADE", "/out/Upgraded Package/data/app.msi", kNull, kNull, family}));

  const auto targets = Query(pcp.path, "SELECT * FROM `TargetImages` ORDER BY `Order`");
  ASSERT_EQ(targets.size(), 3u);
  for (int n = 1; n <= 3; ++n) {
    const std::string i = std::to_string(n);
    EXPECT_EQ(targets[n - 1],
              (TextRow{"TARGET" + i, "/r/" + i + ".msi", kNull, "UPGRADE", i, "0x00000922", "1"}));
  }
}

// For type "I", "-1" becomes null while "-2" is stored as a number; with type "X", "42" is still
// stored as 42.
TEST(PatchProperties, IntegerColumnsTakeDecimalTextAndMinusOneAsNull) {
  PcpFile pcp;
  MsiHandle db = CreatePatchPropertiesDatabase(pcp.path);
  const std::vector<std::string> columns = {"Upgraded", "FTK", "AllowIgnoreOnPatchError"};
  InsertPatchRow(db, "UpgradedFiles_OptionalData", columns, {"S", "S", "I"}, {"U", "k1", "-1"});
  InsertPatchRow(db, "UpgradedFiles_OptionalData", columns, {"S", "S", "X"}, {"U", "k2", "42"});
  InsertPatchRow(db, "UpgradedFiles_OptionalData", columns, {"S", "S", "I"}, {"U", "k3", "-2"});
  // A null in a column that allows none leaves that row out; the next still goes in.
  InsertPatchRow(db, "ExternalFiles", {"Family", "FTK", "FilePath", "Order"}, {"S", "S", "S", "I"},
                 {"F", "bad", "p", "-1"});
  InsertPatchRow(db, "ExternalFiles", {"Family", "FTK", "FilePath", "Order"}, {"S", "S", "S", "I"},
                 {"F", "good", "p", "7"});
  ClosePatchPropertiesDatabase(db);
  EXPECT_EQ(Query(pcp.path,
                  "SELECT `FTK`, `AllowIgnoreOnPatchError` FROM `UpgradedFiles_OptionalData` ORDER "
                  "BY `FTK`"),
            (std::vector<TextRow>{{"k1", kNull}, {"k2", "42"}, {"k3", "-2"}}));
  // Only the row with Order 7 remains, so the earlier row with a null Order was rejected without
  // stopping the later insert.
  EXPECT_EQ(Query(pcp.path, "SELECT `FTK`, `Order` FROM `ExternalFiles`"),
            (std::vector<TextRow>{{"good", "7"}}));
}

// The second write to the same path leaves only its own single target, so creation does not keep
// rows from an earlier file.
TEST(PatchProperties, CreationStartsFromAnEmptyFile) {
  PcpFile pcp;
  WriteWhole(pcp.path, {}, {"/a/1.msi", "/a/2.msi"});
  WriteWhole(pcp.path, {}, {"/b/1.msi"});
  EXPECT_EQ(Query(pcp.path, "SELECT `Target`, `MsiPath` FROM `TargetImages`"),
            (std::vector<TextRow>{{"TARGET1", "/b/1.msi"}}));
}

}  // namespace
}  // namespace ziv
