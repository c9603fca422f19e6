#include "msidb/compile_installer_database.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "msidb/build_reporter.h"
#include "msidb/script_walk.h"
#include "msidb/walk_state.h"
#include "msidb/wrapper_result.h"
#include "platform/error.h"
#include "plugins/extension_library_hook.h"
#include "platform/paths.h"
#include "project/compile_pass.h"
#include "project/language_table.h"
#include "project/project_data.h"
#include "project/row_keys.h"

namespace ziv {

namespace {

constexpr const char* kUnableToInitialize =
    "Unable to initialize MSI database, recommend IDE restart (or verify build folder "
    "permissions)";
constexpr const char* kUnableToCommit = "Unable to commit MSI database";
constexpr const char* kRootFeature = "FEATURE_ID";
constexpr std::size_t kFeatureBufferSize = 1024;

// The wrapper keeps the committed database open for the edits by path that finish it;
// the copy goes, its pending edits written, when this build of the database ends,
// whichever way it ends.
class KeptDatabaseRelease {
 public:
  KeptDatabaseRelease() = default;
  KeptDatabaseRelease(const KeptDatabaseRelease&) = delete;
  KeptDatabaseRelease& operator=(const KeptDatabaseRelease&) = delete;
  ~KeptDatabaseRelease() { MSIDBWrap_ReleaseKeptDatabase(); }
};

// The open database; closes the handle once unless it was committed.
class OpenDatabase {
 public:
  OpenDatabase() = default;
  OpenDatabase(const OpenDatabase&) = delete;
  OpenDatabase& operator=(const OpenDatabase&) = delete;
  ~OpenDatabase() {
    if (open_) MSIDBWrap_CloseMSIDatabase(handle_);
  }
  std::uint32_t* Out() { return &handle_; }
  [[nodiscard]] std::uint32_t Handle() const { return handle_; }
  void MarkOpen() { open_ = true; }
  // Closing is the commit; a failed commit is not retried.
  std::uint32_t Commit() {
    open_ = false;
    return MSIDBWrap_CloseMSIDatabase(handle_);
  }

 private:
  std::uint32_t handle_{};
  bool open_ = false;
};

void WriteSummary(std::uint32_t db, const TProjectStruct& settings, const std::string& language) {
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_RevisionNumber(db, settings.revisionCode.c_str()),
                     "Unable to set MSI summary revision number");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_WordCount(db, 0),
                     "Unable to set MSI summary word count");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_PageCount(db, 100),
                     "Unable to set MSI summary page count");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_Template(db, ("Intel;" + language).c_str()),
                     "Unable to set MSI summary template");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_Title(db, settings.summaryTitle.c_str()),
                     "Unable to set MSI summary title");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_Subject(db, settings.summarySubject.c_str()),
                     "Unable to set MSI summary subject");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_Keywords(db, "Installer, MSI, Database"),
                     "Unable to set MSI summary keywords");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_Author(db, settings.summaryAuthor.c_str()),
                     "Unable to set MSI summary author");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_Comments(db, settings.summaryComments.c_str()),
                     "Unable to set MSI summary comments");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_CreatingApplication(db, "Quillmark"),
                     "Unable to set MSI summary");
  CheckWrapperResult(MSIDBWrap_SetSummaryInfo_Security(db, 0),
                     "Unable to set MSI summary security");
}

// An empty product value A names no file: the data folder is made and nothing else.
void CreateDataMarker(const std::string& outputFolder, const std::string& markerName) {
  const std::string dataFolder = WithTrailingSeparator(outputFolder) + "data/";
  ForceDirectories(dataFolder);
  if (markerName.empty()) return;
  std::ofstream marker(ToHostPath(dataFolder + markerName), std::ios::binary | std::ios::trunc);
}

void CheckFinishingEdit(std::uint32_t result) {
  if (result != MSIDBWRAP_OK) {
    throw Error(std::string(kUnableToFinish) + ": " + MSIDBWrap_LastErrorText());
  }
}

void CompileDatabase(const DatabaseBuildInput& input, const DatabaseBuild& build) {
  const TProjectStruct& settings = build.project.settings;
  const char* path = input.databasePath.c_str();

  MSIDBWrap_SetCommitConst(0);
  std::array<char, kFeatureBufferSize> featureBuffer{};
  build.walk.Reset();
  const std::string language = LanguageId(settings.language);

  KeptDatabaseRelease releaseKept;
  OpenDatabase database;
  const std::uint32_t created = MSIDBWrap_CreateMSIDatabaseWithInfo(
      path, database.Out(), settings.manufacturer.c_str(), settings.productName.c_str(),
      settings.productValueA.c_str(), settings.productVersion.c_str(), language.c_str(),
      settings.productValueB.c_str());
  if (created != 0 && created != 100) {
    // The error line stays as it always was; the line before it says why.
    build.reporter.PostLine(DatabaseRefusedText(MSIDBWrap_LastErrorText()));
    throw Error(kUnableToInitialize);
  }
  database.MarkOpen();

  WriteSummary(database.Handle(), settings, language);
  // Merge modules tie their components to the root feature: without it the database
  // would be delivered broken, so its failure ends the build like the summary calls.
  CheckWrapperResult(
      MSIDBWrap_CreateFeature(database.Handle(), kRootFeature, "", 1, featureBuffer.data()),
      kUnableToCreateRootFeature);
  build.rowKeys.Clear();

  ExtensionLibraryHook extensionLibrary;
  PluginHook* pluginHook = build.pluginHook != nullptr ? build.pluginHook : &extensionLibrary;
  WalkScript(ScriptWalkContext{database.Handle(), featureBuffer.data(), !input.webBuild,
                               input.databasePath, build.project, build.plugins, build.reporter,
                               build.walk, build.rowKeys, input.outputFolder, pluginHook,
                               input.buildFolder});

  CheckWrapperResult(database.Commit(), kUnableToCommit);

  // The finishing edits are written to the file together, once. Each answer counts: a
  // database without its action binaries, or whose edits a full disk cut short, would
  // be delivered broken.
  CheckFinishingEdit(MSIDBWrap_BeginPathEdits(path));
  const std::string exeName = ExtractBaseName(input.databasePath) + ".exe";
  CheckFinishingEdit(velSetMSIProperty(path, "EXEFILENAME", exeName.c_str()));
  CreateDataMarker(input.outputFolder, settings.productValueA);
  CheckFinishingEdit(velDropMSITable(path, "Error"));
  CheckFinishingEdit(velDropMSITable(path, "ActionText"));
  CheckFinishingEdit(velRemoveNullFileTableVersions(path));
  CheckFinishingEdit(
      velAddMSIBinaryData(path, (input.programFolder + "actex.dll").c_str(), "ACTEX"));
  CheckFinishingEdit(
      velAddMSIBinaryData(path, (input.programFolder + "interop/actad.dll").c_str(), "ACTAD"));
  CheckFinishingEdit(
      velAddMSIBinaryData(path, (input.programFolder + "interop/actadv.dll").c_str(), "ACTADV"));
  CheckFinishingEdit(MSIDBWrap_EndPathEdits());
}

}  // namespace

std::string DatabaseRefusedText(const std::string& reason) {
  return "The database could not be created: " + reason;
}

void CompileInstallerDatabase(const DatabaseBuildInput& input, const DatabaseBuild& build) {
  ProjectData& project = build.project;
  // The second compile only hands back the collection of the first; its release keeps
  // the load's compiled state for the rest of the run.
  std::string message;
  // Only a project that was never compiled can fail here (the pass is then left as it
  // was); its script must not be built as it stands.
  if (RecompileProject(project, message) != CompilePass::kSucceeded) throw Error(message);
  struct ReleaseOnExit {
    ProjectData& project;
    ~ReleaseOnExit() {
      project.compilePass.Release(project.compiledParams, project.scriptCommands);
    }
  } release{project};
  CompileDatabase(input, build);
}

}  // namespace ziv
