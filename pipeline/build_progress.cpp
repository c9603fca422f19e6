/*
 * Turns archive progress into log lines. The build thread's callback fills a one-slot mailbox in
 * BuildState only while it is empty. DeliverProgress empties it on the main thread, and
 * BeginProgressPhase and EndProgressPhase flush it there around each group, so each line keeps its
 * own group's prefix and place.
 */
#include "pipeline/build_progress.h"

#include <string>
#include <vector>

#include "pipeline/build_session.h"

namespace ziv {

std::int64_t ProgressPercent(std::int64_t done, std::int64_t total) {
  // Whole KiB plus one, so a zero total still divides: done 0 of total 0 gives (0+1)*100/1 = 100,
  // and done 512000 of total 1048576 gives 501*100/1025 = 48.
  const std::int64_t divisor = total / 1024 + 1;
  // Only a negative total can make the divisor vanish or turn negative.
  if (divisor <= 0) return 0;
  const std::int64_t percent = (done / 1024 + 1) * 100 / divisor;
  if (percent < 0) return 0;
  if (percent > 100) return 100;
  return percent;
}

int BuildProgressCallback(BuildState& state, std::string_view item, std::int64_t done,
                          std::int64_t total) {
  // While an earlier update is still waiting, this one is dropped; the release store publishes
  // item and percent before the flag.
  if (!state.progressUpdated.load(std::memory_order_acquire)) {
    state.currentItem.assign(item);
    state.percent = ProgressPercent(done, total);
    state.progressUpdated.store(true, std::memory_order_release);
  }
  return state.abortRequested.load(std::memory_order_acquire) ? 0 : 1;
}

void BeginProgressPhase(BuildSession& session, std::string_view prefix) {
  BuildState& state = session.state;
  session.mainThread.Run([&state, prefix] {
    DeliverProgress(state);  // the last item of the previous group keeps its own prefix
    state.progressPrefix.assign(prefix);
    // A group may start with the item that ended the previous one; it still gets its line.
    state.lastItemShown.clear();
    state.firstProgressLine.store(true, std::memory_order_release);
  });
}

void EndProgressPhase(BuildSession& session) {
  BuildState& state = session.state;
  session.mainThread.Run([&state] { DeliverProgress(state); });
}

std::optional<std::string> DeliverProgress(BuildState& state) {
  if (!state.progressUpdated.load(std::memory_order_acquire)) return std::nullopt;
  std::optional<std::string> placed;
  if (!state.abortRequested.load(std::memory_order_acquire) &&
      state.currentItem != state.lastItemShown) {
    state.lastItemShown = state.currentItem;
    std::string line =
        state.progressPrefix + state.currentItem + " (" + std::to_string(state.percent) + "%)";
    std::vector<std::string>* log = state.buildLog;
    if (log != nullptr) {
      if (state.firstProgressLine.exchange(false, std::memory_order_acq_rel)) {
        log->push_back(line);
        placed = std::move(line);
      } else {
        // Searches from the end, so the line goes right after the group's latest line even when
        // other lines were appended after it.
        for (std::size_t i = log->size(); i > 0; --i) {
          if ((*log)[i - 1].starts_with(state.progressPrefix)) {
            log->insert(log->begin() + static_cast<std::ptrdiff_t>(i), line);
            placed = std::move(line);
            break;
          }
        }
      }
    }
  }
  state.progressUpdated.store(false, std::memory_order_release);
  return placed;
}

}  // namespace ziv
