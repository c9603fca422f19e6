// Installer database compilation as a build stage.
#include "msidb/compile_installer_database.h"
#include "pipeline/build_log.h"
#include "pipeline/build_session.h"
#include "pipeline/replaceable_stages.h"
#include "platform/paths.h"

namespace ziv {

namespace {

constexpr const char* kCreatedInstallerDatabase = "Created Windows Installer database";

}  // namespace

// Fills a DatabaseBuildInput from the session's deliverables and folders, then compiles with the
// session's project, plug-ins, walk and row keys and a reporter built on the session.
void DefaultStages::CompileDatabase(BuildSession& session, bool webBuild) {
  SessionReporter reporter(session);
  DatabaseBuildInput input;
  input.databasePath = session.deliverables.installerDatabasePath;
  input.programFolder = session.folders.programFolder;
  // The output folder is derived from the database path rather than stored separately, so the two
  // cannot disagree.
  input.outputFolder = ExtractFileDir(input.databasePath);
  input.buildFolder = session.deliverables.buildFolder;
  input.webBuild = webBuild;
  CompileInstallerDatabase(input, DatabaseBuild{session.project, session.plugIns, reporter,
                                                session.walk, session.rowKeys});
  // Runs only after CompileInstallerDatabase has returned, so this line follows whatever the
  // compilation reported.
  LogAndCheck(session, kCreatedInstallerDatabase);
}

}  // namespace ziv
