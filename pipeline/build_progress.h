// Compression progress: the callback archive operations call on the build thread, and
// the main-thread side that turns its one-slot mailbox into log lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ziv {

class BuildSession;
struct BuildState;

// Percent of the work done from byte counts, counted in whole KiB so that small and
// empty totals still give a value; always within 0..100.
std::int64_t ProgressPercent(std::int64_t done, std::int64_t total);

// Passed to every archive creation and the extractions of a build. Stores the item and
// its percent unless the last update has not been taken yet. Returns 1 to go on, 0 when
// the build is to stop.
int BuildProgressCallback(BuildState& state, std::string_view item, std::int64_t done,
                          std::int64_t total);

// Build thread: starts a group of progress lines headed by prefix. Runs on the main
// thread, where an update still pending from the previous group is shown first.
void BeginProgressPhase(BuildSession& session, std::string_view prefix);

// Build thread: shows the update still pending when an archive operation has ended, so
// that it comes before the lines that follow the operation.
void EndProgressPhase(BuildSession& session);

// Main thread: takes a pending update out of the mailbox. A new item becomes a line
// prefix + item + " (" + percent + "%)": the first of a group is appended, later ones are
// inserted after the last line that starts with the prefix. Returns the line placed.
std::optional<std::string> DeliverProgress(BuildState& state);

}  // namespace ziv
