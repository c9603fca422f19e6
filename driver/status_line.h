// One live line on a terminal that shows what the build is doing, rewritten in place.
// It never touches standard output, which carries the log exactly.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace ziv {

class StatusLine {
 public:
  // A disabled line writes nothing at all.
  StatusLine(std::ostream& stream, bool enabled, int columns);

  // The line for standard error when it is a terminal; disabled otherwise.
  static StatusLine ForStandardError();

  // Replaces the shown text; control characters are dropped and the text is cut to
  // the terminal's width, so it never wraps onto a second line.
  void Show(std::string_view text);
  // Removes the line, leaving the cursor where it started.
  void Erase();

  [[nodiscard]] bool Enabled() const { return enabled_; }

 private:
  std::ostream* stream_;
  bool enabled_;
  int columns_;
  std::string shown_;
};

}  // namespace ziv
