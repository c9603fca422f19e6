// What the patch flow needs from the build that runs it: the log, the abort flag, the
// phase display and the progress lines of archive operations.
#pragma once

#include <string>

#include "archive/archive_operations.h"

namespace ziv {

class PatchFlowHost {
 public:
  virtual ~PatchFlowHost() = default;
  virtual void Log(const std::string& line) = 0;
  // Raises "Aborted by user" when the build is to stop.
  virtual void AbortCheck() = 0;
  virtual void SetPhase(int phase) = 0;  // 0 none, 2 decompression
  virtual void SetStatusPrefix(const std::string& prefix) = 0;
  // The next progress line starts a new group under the current prefix.
  virtual void NewProgressLine() = 0;
  virtual ArchiveProgress Progress() = 0;
};

}  // namespace ziv
