#include "pipeline/build_log.h"

#include <string>
#include <vector>

#include "pipeline/build_state.h"
#include "pipeline/main_thread_calls.h"
#include "platform/error.h"

namespace ziv {

void AppendLogLine(std::string_view line) {
  RunOnMainThread([line] {
    // Without a monitor there is no log to keep lines in.
    if (std::vector<std::string>* log = SharedBuildState().buildLog) log->emplace_back(line);
  });
}

bool AbortRequested() {
  return SharedBuildState().abortRequested.load(std::memory_order_acquire);
}

void AbortCheck() {
  if (AbortRequested()) throw Error(std::string(kAbortedByUserMessage));
}

void LogAndCheck(std::string_view line) {
  AppendLogLine(line);
  AbortCheck();
}

bool PostLine(std::string_view line) {
  AppendLogLine(line);
  return !AbortRequested();
}

void SetPhase(BuildPhase phase) {
  RunOnMainThread([phase] { SharedBuildState().phase = static_cast<int>(phase); });
}

}  // namespace ziv
