/*
 * Keeps one rewritable line on a stream. Show filters and cuts the text and rewrites the line only
 * when the result differs from what is shown, and Erase clears it. A disabled line does neither.
 */
#include "driver/status_line.h"

#include <iostream>

#include "platform/terminal.h"

namespace ziv {

namespace {

// A carriage return to the first column, then the erase-to-end-of-line control sequence.
constexpr std::string_view kReturnAndClear = "\r\x1b[K";

}  // namespace

StatusLine::StatusLine(std::ostream& stream, bool enabled, int columns)
    : stream_(&stream), enabled_(enabled), columns_(columns < 2 ? 2 : columns) {}

StatusLine StatusLine::ForStandardError() {
  const bool terminal = IsTerminal(StandardStream::kError);
  return StatusLine(std::cerr, terminal, terminal ? TerminalColumns(StandardStream::kError) : 80);
}

void StatusLine::Show(std::string_view text) {
  if (!enabled_) return;
  std::string visible;
  // One column stays free: writing into the last one makes some terminals wrap.
  const std::size_t limit = static_cast<std::size_t>(columns_ - 1);
  for (const char c : text) {
    if (visible.size() >= limit) break;
    // Control bytes and DEL are dropped; bytes from 0x80 up are kept.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) visible += c;
  }
  if (visible == shown_) return;
  shown_ = visible;
  *stream_ << kReturnAndClear << visible << std::flush;
}

void StatusLine::Erase() {
  if (!enabled_ || shown_.empty()) return;
  shown_.clear();
  *stream_ << kReturnAndClear << std::flush;
}

}  // namespace ziv
