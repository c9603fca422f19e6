/*
 * Resets the shared fields to their start values and provides one process-wide BuildState, built
 * on first use, through SharedBuildState.
 */
#include "pipeline/build_state.h"

namespace ziv {

void BuildState::Reset() {
  buildFolder.clear();
  buildType = 0;
  compressionLevel.clear();
  setupExecutablePath.clear();
  installerDatabasePath.clear();
  patchPackagePath.clear();
  abortRequested.store(false, std::memory_order_release);
  finished.store(false, std::memory_order_release);
  succeeded.store(false, std::memory_order_release);
  currentItem.clear();
  percent = 0;
  progressUpdated.store(false, std::memory_order_release);
  progressPrefix.clear();
  firstProgressLine.store(false, std::memory_order_release);
  // Without a log pointer, AppendLogLine and DeliverProgress have nowhere to write until a monitor
  // sets it again.
  buildLog = nullptr;
  lastItemShown.clear();
  phase = 0;
}

BuildState& SharedBuildState() {
  static BuildState state;
  return state;
}

}  // namespace ziv
