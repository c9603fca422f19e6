/*
 * Holds the fixed rows a new database is seeded with: five action sequence tables, Error messages
 * and ActionText entries. Each function builds its vector once, in a function-local static that
 * C++ initializes on the first call. It then returns a const reference that stays valid until the
 * program ends. Every row points at string literals, so callers can keep the pointers without
 * copying the text.
 */
#include "libs/msidbwrap/standard_rows.h"

namespace ziv::msidbwrap {

// Each SequenceTable pairs a table name with rows of action, condition and number, and the numbers
// rise down each list. In InstallExecuteSequence they run from LaunchConditions 100 to
// InstallFinalize 6600, with the removal actions (1750 to 3600) before the install actions (3700
// onward). Only the four service actions carry the condition VersionNT; nullptr leaves every other
// action unconditional. Actions shared with InstallExecuteSequence keep the same number in the
// other tables.
const std::vector<SequenceTable>& StandardSequences() {
  // The installer's documented standard positions, so the database installs as it is.
  static const std::vector<SequenceTable> tables = {
      {"InstallUISequence",
       {{"LaunchConditions", nullptr, 100},
        {"CostInitialize", nullptr, 800},
        {"FileCost", nullptr, 900},
        {"CostFinalize", nullptr, 1000},
        {"MigrateFeatureStates", nullptr, 1200},
        {"ExecuteAction", nullptr, 1300}}},
      {"InstallExecuteSequence",
       {{"LaunchConditions", nullptr, 100},
        {"ValidateProductID", nullptr, 700},
        {"CostInitialize", nullptr, 800},
        {"FileCost", nullptr, 900},
        {"CostFinalize", nullptr, 1000},
        {"MigrateFeatureStates", nullptr, 1200},
        {"InstallValidate", nullptr, 1400},
        {"InstallInitialize", nullptr, 1500},
        {"ProcessComponents", nullptr, 1600},
        {"MsiUnpublishAssemblies", nullptr, 1750},
        {"UnpublishFeatures", nullptr, 1800},
        {"StopServices", "VersionNT", 1900},
        {"DeleteServices", "VersionNT", 2000},
        {"SelfUnregModules", nullptr, 2200},
        {"RemoveODBC", nullptr, 2400},
        {"RemoveRegistryValues", nullptr, 2600},
        {"UnregisterExtensionInfo", nullptr, 2800},
        {"UnregisterProgIdInfo", nullptr, 2900},
        {"RemoveIniValues", nullptr, 3100},
        {"RemoveShortcuts", nullptr, 3200},
        {"RemoveEnvironmentStrings", nullptr, 3300},
        {"RemoveFiles", nullptr, 3500},
        {"RemoveFolders", nullptr, 3600},
        {"CreateFolders", nullptr, 3700},
        {"MoveFiles", nullptr, 3800},
        {"InstallFiles", nullptr, 4000},
        {"CreateShortcuts", nullptr, 4500},
        {"RegisterExtensionInfo", nullptr, 4700},
        {"RegisterProgIdInfo", nullptr, 4800},
        {"WriteRegistryValues", nullptr, 5000},
        {"WriteIniValues", nullptr, 5100},
        {"WriteEnvironmentStrings", nullptr, 5200},
        {"InstallODBC", nullptr, 5400},
        {"SelfRegModules", nullptr, 5600},
        {"InstallServices", "VersionNT", 5800},
        {"StartServices", "VersionNT", 5900},
        {"RegisterUser", nullptr, 6000},
        {"RegisterProduct", nullptr, 6100},
        {"MsiPublishAssemblies", nullptr, 6250},
        {"PublishFeatures", nullptr, 6300},
        {"PublishProduct", nullptr, 6400},
        {"InstallFinalize", nullptr, 6600}}},
      {"AdminUISequence",
       {{"CostInitialize", nullptr, 800},
        {"FileCost", nullptr, 900},
        {"CostFinalize", nullptr, 1000},
        {"ExecuteAction", nullptr, 1300}}},
      {"AdminExecuteSequence",
       {{"CostInitialize", nullptr, 800},
        {"FileCost", nullptr, 900},
        {"CostFinalize", nullptr, 1000},
        {"InstallValidate", nullptr, 1400},
        {"InstallInitialize", nullptr, 1500},
        {"InstallAdminPackage", nullptr, 3900},
        {"InstallFiles", nullptr, 4000},
        {"InstallFinalize", nullptr, 6600}}},
      {"AdvtExecuteSequence",
       {{"CostInitialize", nullptr, 800},
        {"CostFinalize", nullptr, 1000},
        {"InstallValidate", nullptr, 1400},
        {"InstallInitialize", nullptr, 1500},
        {"CreateShortcuts", nullptr, 4500},
        {"RegisterExtensionInfo", nullptr, 4700},
        {"RegisterProgIdInfo", nullptr, 4800},
        {"MsiPublishAssemblies", nullptr, 6250},
        {"PublishFeatures", nullptr, 6300},
        {"PublishProduct", nullptr, 6400},
        {"InstallFinalize", nullptr, 6600}}},
  };
  return tables;
}

// Pairs each message number with its text. The installer fills [1] to [4] with the fields of the
// message it shows; for example, 1302 puts the disk name in [2].
const std::vector<ErrorRow>& StandardErrors() {
  static const std::vector<ErrorRow> rows = {
      {0, "{{Fatal error: }}"},
      {1, "{{Error [1]. }}"},
      {2, "Warning [1]. "},
      {4, "Info [1]. "},
      {5, "The installer has encountered an unexpected error installing this package. "
          "The error code is [1]. {{The arguments are: [2], [3], [4]}}"},
      {1301, "Cannot create the file '[2]'.  A directory with this name already exists."},
      {1302, "Please insert the disk: [2]"},
      {1310, "Error writing to file: [2]. Verify that you have access to that directory."},
      {1311, "Could not locate source file cabinet: [2]."},
      {1401, "Could not create key: [2]. {{ System error [3].}}"},
      {1402, "Could not open key: [2]. {{ System error [3].}}"},
      {1920, "Service '[2]' ([3]) failed to start. Verify that you have sufficient "
             "privileges to start system services."},
  };
  return rows;
}

// Each row gives an action, its progress description and a template. Four actions have a nullptr
// template: CostInitialize, CostFinalize, InstallValidate and InstallODBC. In a template, [n]
// takes the nth field of each progress message; for example, InstallFiles shows the file from [1]
// and the size from [6].
const std::vector<ActionTextRow>& StandardActionTexts() {
  static const std::vector<ActionTextRow> rows = {
      {"CostInitialize", "Computing space requirements", nullptr},
      {"CostFinalize", "Computing space requirements", nullptr},
      {"InstallValidate", "Validating install", nullptr},
      {"CreateFolders", "Creating folders", "Folder: [1]"},
      {"MoveFiles", "Moving files", "File: [1],  Directory: [9],  Size: [6]"},
      {"InstallFiles", "Copying new files", "File: [1],  Directory: [9],  Size: [6]"},
      {"RemoveFiles", "Removing files", "File: [1], Directory: [9]"},
      {"WriteRegistryValues", "Writing system registry values", "Key: [1], Name: [2], Value: [3]"},
      {"WriteIniValues", "Writing INI files values", "File: [1],  Section: [2],  Key: [3], Value: [4]"},
      {"WriteEnvironmentStrings", "Updating environment strings", "Name: [1], Value: [2], Action [3]"},
      {"CreateShortcuts", "Creating shortcuts", "Shortcut: [1]"},
      {"InstallServices", "Installing new services", "Service: [2]"},
      {"StartServices", "Starting services", "Service: [1]"},
      {"StopServices", "Stopping services", "Service: [1]"},
      {"InstallODBC", "Installing ODBC components", nullptr},
      {"MsiPublishAssemblies", "Publishing assembly information", "Application Context:[1], Assembly Name:[2]"},
  };
  return rows;
}

}  // namespace ziv::msidbwrap
