#include "pipeline/build_thread.h"

#include <exception>
#include <string>

#include "pipeline/build_log.h"
#include "pipeline/build_sequence.h"
#include "pipeline/build_session.h"

namespace ziv {

namespace {

void LogBuildError(BuildSession& session, const std::string& message) {
  try {
    AppendLogLine(session, std::string(kErrorDuringBuildPrefix) + message);
  } catch (...) {
    // The line could not be handed over; setting finished still ends the build.
  }
}

}  // namespace

TBuildThread::TBuildThread(BuildSession& session, ReplaceableStages& stages)
    : session_(session), stages_(stages) {}

TBuildThread::~TBuildThread() { Join(); }

void TBuildThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TBuildThread::Join() {
  if (thread_.joinable()) thread_.join();
}

void TBuildThread::Execute() {
  BuildState& state = session_.state;
  try {
    RunBuildSequence(session_, stages_);
    state.succeeded.store(true, std::memory_order_release);
  } catch (const std::exception& error) {
    LogBuildError(session_, error.what());
  } catch (...) {
    // Whatever a stage throws, the build must still end and say so.
    LogBuildError(session_, "Unknown error");
  }
  // Last: after this the monitor may end, and nothing may be handed over any more.
  state.finished.store(true, std::memory_order_release);
}

}  // namespace ziv
