/*
 * Runs the patch branch of a build in a fixed order. Reference databases are taken from each base
 * package, and a properties database listing them is written. The wizard library then builds the
 * patch at P, and the patch's cabinet stream is copied out, repacked by the pool and written back.
 * A failing stage raises Error with one of the message constants below, and host.AbortCheck runs
 * between stages so the build can stop. Work files sit next to P (.log, .tmp, .repack) and in O
 * (.pcp); they are removed at the end unless the project keeps its temporary folder.
 */
#include "patch/patch_flow.h"

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "patch/patch_cabinet.h"
#include "patch/patch_flow_host.h"
#include "patch/patch_pool.h"
#include "patch/patch_properties.h"
#include "patch/patch_wizard.h"
#include "patch/reference_data.h"
#include "platform/error.h"
#include "platform/folder_clear.h"
#include "platform/paths.h"
#include "platform/payload_files.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kProcessedBasePackage = "Processed base package ";
constexpr const char* kNoBasePackages = "No compatible base packages found for upgrade package";
constexpr const char* kUnableToCreateProperties = "Unable to create patch creation properties file";
constexpr const char* kCreatingPatch = "Creating patch ";
constexpr const char* kUnableToCreatePatchDatabase = "Unable to create patch database";
constexpr const char* kWizardErrorMarker = "ERROR: ";
constexpr const char* kLocating = "Locating compressed patch data stream";
constexpr const char* kUnableToLocate = "Unable to locate compressed patch data stream";
constexpr const char* kInitializing = "Initializing compressed data stream for recompression";
constexpr const char* kUnableToInitialize =
    "Unable to initialize compressed data stream for recompression";
constexpr const char* kReinjecting = "Reinjecting initialized patch data stream";
constexpr const char* kUnableToReinject = "Unable to reinject initialized patch data stream";
constexpr const char* kUpgradedName = "UPGRADE";
constexpr const char* kUpgradedDataFolder = "Upgraded Package/data/";

// Removal errors are swallowed, including for a file that does not exist.
void RemoveFile(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The wizard's reason: the rest of the first log line that carries its error marker.
std::string WizardErrorSuffix(const std::string& logPath) {
  // A missing log gives no suffix, but a log that exists and cannot be opened raises instead.
  if (!FileExists(logPath)) return {};
  std::ifstream in(logPath, std::ios::binary);
  if (!in) throw Error(FileOpenErrorText(logPath, errno));
  std::string line;
  while (std::getline(in, line)) {
    // Dropping a trailing CR keeps Windows line endings out of the brackets.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t at = line.find(kWizardErrorMarker);
    if (at != std::string::npos)
      return " [" + line.substr(at + std::string(kWizardErrorMarker).size()) + "]";
  }
  return {};
}

// The old file is deleted first because the database is created fresh. Rows go in the order
// properties, metadata, image family, upgraded image, then one target image per reference. All of
// them are tied to one new family name and to the upgraded name UPGRADE.
void WritePropertiesDatabase(const std::string& path, const std::string& upgradedDatabase,
                             const std::vector<std::string>& references,
                             const TProjectStruct& settings) {
  RemoveFile(path);
  MsiHandle database = CreatePatchPropertiesDatabase(path);
  WritePatchProperties(database, settings.keepTemporaryFolder, settings.includeWholeFilesOnly,
                       settings.optimizeForLargeFiles);
  // runtimeValues[2] feeds the MoreInfoURL metadata row.
  WritePatchMetadata(
      database,
      PatchMetadata{settings.allowRemoval, settings.recordCreationTime, settings.manufacturer,
                    settings.productName, settings.runtimeValues[2], settings.patchDisplayName,
                    settings.patchDescription, settings.patchClassification});
  const std::string family = NewPatchFamilyName();
  WriteImageFamily(database, family);
  WriteUpgradedImage(database, upgradedDatabase, family, kUpgradedName);
  WriteTargetImages(database, kUpgradedName, references, settings.upgradeTargetFlag);
  ClosePatchPropertiesDatabase(database);
}

}  // namespace

// For example, O "/out/" and n 2 give "/out/Base Package 2".
std::string BasePackageFolder(const std::string& outputFolder, int n) {
  return WithTrailingSeparator(outputFolder) + "Base Package " + std::to_string(n);
}

void RunPatchFlow(PatchFlowHost& host, const PatchFlowInput& input, const TProjectStruct& settings,
                  TPatchPool& pool) {
  const std::string& O = input.outputFolder;
  const std::string& P = input.patchPath;
  const std::string propertiesPath = O + ExtractBaseName(input.upgradedDatabaseName) + ".pcp";
  const std::string wizardLog = P + ".log";
  const std::string wizardTemp = P + ".tmp";
  const std::string cabinetFolder = P + ".repack";

  // n counts every package, including skipped ones, so folder numbers follow project order. The
  // second package works in Base Package 2 even when the first yields nothing.
  std::vector<std::string> references;
  int n = 0;
  for (const std::string& package : input.basePackages) {
    ++n;
    host.AbortCheck();
    const std::string reference =
        ExtractReferenceData(host, package, BasePackageFolder(O, n), input.archivePassword);
    // A package with no reference database is only skipped; having no references at all is the
    // error.
    if (reference.empty()) continue;
    references.push_back(reference);
    host.Log(kProcessedBasePackage + reference);
  }
  if (references.empty()) throw Error(kNoBasePackages);
  // Phase 0 clears the phase display once extraction is over.
  host.SetPhase(0);

  WritePropertiesDatabase(propertiesPath, O + kUpgradedDataFolder + input.upgradedDatabaseName,
                          references, settings);
  // Writing the properties examines no library results, so the file's existence is the only
  // success test.
  if (!FileExists(propertiesPath)) throw Error(kUnableToCreateProperties);
  host.AbortCheck();

  host.Log(kCreatingPatch + P);
  ForceDirectories(wizardTemp);
  // Removing the previous log keeps an old wizard error from being reported for this run.
  RemoveFile(wizardLog);
  // No status window is shown on this platform, so the wizard gets no parent.
  CreatePatchPackage(input.programFolder, propertiesPath, P, wizardLog, nullptr, wizardTemp, true);
  // The wizard's return value is ignored. A missing patch file is the failure signal, with the
  // log's first error line appended when there is one.
  if (!FileExists(P)) throw Error(kUnableToCreatePatchDatabase + WizardErrorSuffix(wizardLog));

  host.AbortCheck();
  // Phase 2 stays on through locating, repacking and reinjecting the cabinet.
  host.SetPhase(2);
  host.Log(kLocating);
  const std::string cabinet = LocatePatchCabinet(P, cabinetFolder);
  if (cabinet.empty()) throw Error(kUnableToLocate);
  host.AbortCheck();
  const std::string cabinetPath = WithTrailingSeparator(cabinetFolder) + cabinet;

  host.Log(kInitializing);
  if (!RepackPatchCabinet(pool, cabinetPath, input.systemTempFolder))
    throw Error(kUnableToInitialize);
  host.AbortCheck();

  host.Log(kReinjecting);
  if (!ReinjectPatchCabinet(P, cabinetPath)) throw Error(kUnableToReinject);
  host.AbortCheck();

  // wizardTemp is removed only when it is empty. The cabinet folder is emptied first, because
  // removing a non-empty directory fails.
  if (!settings.keepTemporaryFolder) {
    RemoveFile(cabinetPath);
    RemoveFile(propertiesPath);
    RemoveFile(wizardLog);
    std::error_code ignored;
    if (fs::is_empty(wizardTemp, ignored)) fs::remove(wizardTemp, ignored);
    ClearFolderContents(cabinetFolder);
    fs::remove(cabinetFolder, ignored);
  }
  // One last check, so an abort requested during cleanup still stops the build here.
  host.AbortCheck();
}

}  // namespace ziv
