// The build thread's side of the build log: lines, abort checks and phase changes, each
// handed to the main thread, which owns the log.
#pragma once

#include <string>
#include <string_view>

#include "msidb/build_reporter.h"

namespace ziv {

class BuildSession;
struct BuildState;

inline constexpr std::string_view kErrorDuringBuildPrefix = "Error during build: ";
// The monitor when it prepares the folder, the build thread when it adds sub-folders.
inline constexpr std::string_view kUnableToCreateBuildFolder = "Unable to create build folder";

// Appends one line at the end of the log (no abort check).
void AppendLogLine(BuildSession& session, std::string_view line);

// Appends the line, then raises "Aborted by user" when the build is to stop.
void LogAndCheck(BuildSession& session, std::string_view line);

// True once cancel was asked for.
bool AbortRequested(const BuildState& state);

// Raises "Aborted by user" when the build is to stop.
void AbortCheck(const BuildSession& session);

enum class BuildPhase : int { kNone = 0, kCompression = 1, kDecompression = 2 };

// Tells the monitor which kind of work runs now.
void SetPhase(BuildSession& session, BuildPhase phase);

// Database compilation reports through the build thread's post-line operation.
class SessionReporter final : public BuildReporter {
 public:
  explicit SessionReporter(BuildSession& session) : session_(session) {}
  bool PostLine(const std::string& line) override;
  [[nodiscard]] bool AbortRequested() const override;

 private:
  BuildSession& session_;
};

}  // namespace ziv
