// What database compilation needs from the build thread: the post-line operation that
// appends to the build log, and the abort check.
#pragma once

#include <string>

namespace ziv {

inline constexpr const char* kAbortedByUser = "Aborted by user";

class BuildReporter {
 public:
  virtual ~BuildReporter() = default;
  // Appends a line to the build log; false once the user has cancelled.
  virtual bool PostLine(const std::string& line) = 0;
  [[nodiscard]] virtual bool AbortRequested() const = 0;
  // Raises "Aborted by user" when the build was cancelled.
  void CheckAbort() const;
};

}  // namespace ziv
