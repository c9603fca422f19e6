/*
 * Runs the patch flow for a session. The flow's inputs are gathered from the session's
 * deliverables, folders and project, and the session's log, abort check, phase and progress
 * reporting are adapted to the flow's host interface. The flow calls back through the host while
 * it runs; an abort requested during or after it surfaces in the final check.
 */
#include "pipeline/patch_stage.h"

#include "patch/patch_flow.h"
#include "patch/patch_flow_host.h"
#include "pipeline/build_log.h"
#include "pipeline/build_progress.h"
#include "pipeline/build_session.h"
#include "platform/paths.h"
#include "project/project_data.h"

namespace ziv {
namespace {

class SessionPatchHost final : public PatchFlowHost {
 public:
  explicit SessionPatchHost(BuildSession& session) : session_(session) {}
  void Log(const std::string& line) override { AppendLogLine(session_, line); }
  void AbortCheck() override { ziv::AbortCheck(session_); }
  void SetPhase(int phase) override { ziv::SetPhase(session_, static_cast<BuildPhase>(phase)); }
  // The prefix is only stored here; it takes effect when the flow next starts a progress line.
  void SetStatusPrefix(const std::string& prefix) override { prefix_ = prefix; }
  void NewProgressLine() override { BeginProgressPhase(session_, prefix_); }
  ArchiveProgress Progress() override {
    BuildState& state = session_.state;
    // The state is captured by reference, so the callback must not outlive the session. A nonzero
    // result from the build callback becomes true.
    return [&state](const std::string& item, int64_t done, int64_t total) {
      return BuildProgressCallback(state, item, done, total) != 0;
    };
  }

 private:
  BuildSession& session_;
  std::string prefix_;
};

}  // namespace

void RunPatchStage(BuildSession& session) {
  const Deliverables& out = session.deliverables;
  PatchFlowInput input;
  input.outputFolder = out.buildFolder;
  input.upgradedDatabaseName = ExtractFileName(out.installerDatabasePath);
  input.patchPath = out.patchPackagePath;
  // Each reference is resolved against the project folder, in the order the references are listed.
  for (const std::string& reference : session.project.patchReferences) {
    input.basePackages.push_back(ResolveAgainst(session.folders.projectFolder, reference));
  }
  input.programFolder = session.folders.programFolder;
  input.systemTempFolder = session.folders.tempFolder;
  input.archivePassword = session.archivePassword;
  SessionPatchHost host(session);
  RunPatchFlow(host, input, session.project.settings, session.patchPool);
  ziv::AbortCheck(session);
}

}  // namespace ziv
