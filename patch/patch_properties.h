// The patch creation properties database (".pcp") the patch wizard reads: its ten tables
// and the rows a build writes into them.
#pragma once

#include <string>
#include <vector>

#include "patch/msi_handle.h"

namespace ziv {

// Creates the file anew and its ten tables. Library results are not examined: the caller
// checks that the file exists after ClosePatchPropertiesDatabase.
MsiHandle CreatePatchPropertiesDatabase(const std::string& path);

// Inserts one row and commits it. types holds "S" (string) or anything else (integer) per
// column; an integer value "-1" stores the null integer. Always succeeds.
bool InsertPatchRow(const MsiHandle& database, const std::string& table,
                    const std::vector<std::string>& columns, const std::vector<std::string>& types,
                    const std::vector<std::string>& values);

void WritePatchProperties(const MsiHandle& database, bool keepTemporaryFolder,
                          bool includeWholeFilesOnly, bool optimizeForLargeFiles);

struct PatchMetadata {
  bool allowRemoval = true;
  bool recordCreationTime = true;
  std::string manufacturer;
  std::string productName;
  std::string moreInfoUrl;  // the project's runtime value 3
  std::string displayName;
  std::string description;
  std::string classification;
};
void WritePatchMetadata(const MsiHandle& database, const PatchMetadata& metadata);

// Eight characters: the first group of hexadecimal digits of a new GUID.
std::string NewPatchFamilyName();

void WriteImageFamily(const MsiHandle& database, const std::string& familyName);
void WriteUpgradedImage(const MsiHandle& database, const std::string& upgradedDatabasePath,
                        const std::string& familyName, const std::string& upgradedName);
void WriteTargetImages(const MsiHandle& database, const std::string& upgradedName,
                       const std::vector<std::string>& referenceDatabases, bool upgradeTargetFlag);

void ClosePatchPropertiesDatabase(MsiHandle& database);

// "mm-dd-yy hh:nn" of the current local time.
std::string PatchCreationTimeText();

}  // namespace ziv
