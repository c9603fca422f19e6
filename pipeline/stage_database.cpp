// Installer database compilation as a build stage.
#include "msidb/build_reporter.h"
#include "msidb/compile_installer_database.h"
#include "pipeline/build_log.h"
#include "pipeline/build_stages.h"
#include "pipeline/build_state.h"
#include "platform/paths.h"
#include "plugins/plugin_lists.h"
#include "project/process_folders.h"

namespace ziv {

namespace {

constexpr const char* kCreatedInstallerDatabase = "Created Windows Installer database";

// Database compilation reports through the build thread's post-line operation.
class BuildThreadReporter final : public BuildReporter {
 public:
  bool PostLine(const std::string& line) override { return ziv::PostLine(line); }
  [[nodiscard]] bool AbortRequested() const override { return ziv::AbortRequested(); }
};

}  // namespace

void BuildStages::CompileDatabase(BuildContext& context, const std::string& databasePath,
                                  bool webBuild) {
  static const PluginLists kNoPlugIns;
  BuildThreadReporter reporter;
  DatabaseBuildInput input;
  input.databasePath = databasePath;
  input.programFolder = Folders().programFolder;
  input.outputFolder = ExtractFileDir(databasePath);
  input.webBuild = webBuild;
  CompileInstallerDatabase(input, context.project,
                           context.plugIns != nullptr ? *context.plugIns : kNoPlugIns, reporter);
  LogAndCheck(kCreatedInstallerDatabase);
}

}  // namespace ziv
