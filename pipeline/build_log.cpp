/*
 * Hands the build thread's log lines and phase changes to the main thread through the session's
 * main-thread calls, and reads the abort flag the monitor sets. SessionReporter gives database
 * compilation the same append and abort test.
 */
#include "pipeline/build_log.h"

#include <string>
#include <vector>

#include "pipeline/build_session.h"
#include "platform/error.h"

namespace ziv {

void AppendLogLine(BuildSession& session, std::string_view line) {
  BuildState& state = session.state;
  session.mainThread.Run([&state, line] {
    // Without a monitor there is no log to keep lines in.
    if (std::vector<std::string>* log = state.buildLog) log->emplace_back(line);
  });
}

bool AbortRequested(const BuildState& state) {
  return state.abortRequested.load(std::memory_order_acquire);
}

void AbortCheck(const BuildSession& session) {
  if (AbortRequested(session.state)) throw Error(kAbortedByUser);
}

void LogAndCheck(BuildSession& session, std::string_view line) {
  AppendLogLine(session, line);
  AbortCheck(session);
}

void SetPhase(BuildSession& session, BuildPhase phase) {
  BuildState& state = session.state;
  session.mainThread.Run([&state, phase] { state.phase = static_cast<int>(phase); });
}

bool SessionReporter::PostLine(const std::string& line) {
  AppendLogLine(session_, line);
  // The line is appended even when an abort is pending; false then tells compilation to stop.
  return !ziv::AbortRequested(session_.state);
}

bool SessionReporter::AbortRequested() const { return ziv::AbortRequested(session_.state); }

}  // namespace ziv
