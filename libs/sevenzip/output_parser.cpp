/*
 * Incrementally parses 7-Zip's console output as it arrives in arbitrary chunks. It tracks the
 * progress percent, items done, the current item, the totals announced before adding, whether an
 * archive was opened, password prompts and the plain message lines. Feed splits buffered text at
 * backspace, carriage return and newline. Each piece goes through Segment, which tries it as a
 * progress figure first and treats it as a full line only when a newline ended it. State changes
 * raise a flag that TakeChange reads and clears, so a caller can poll after each Feed.
 */
#include "libs/sevenzip/output_parser.h"

#include <cctype>

namespace ziv::sevenzip {

namespace {

constexpr std::string_view kAddHead = "Add new data to archive:";
constexpr std::string_view kTypeHead = "Type = ";

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

bool IsPrompt(std::string_view text) {
  text = TrimLeft(text);
  return text.starts_with("Enter password") || text.starts_with("Verify password");
}

// The number that stands right before word in text ("2 files, 6000 bytes"), or -1.
int64_t NumberBefore(std::string_view text, std::string_view word) {
  // Skips one space before the word and reads the digits ahead of it; an occurrence with no digits
  // is passed over for the next. With "file", "2 files, 6000 bytes" gives 2.
  std::size_t at = 0;
  while ((at = text.find(word, at)) != std::string_view::npos) {
    std::size_t end = at;
    if (end > 0 && text[end - 1] == ' ') --end;
    std::size_t begin = end;
    while (begin > 0 && IsDigit(text[begin - 1])) --begin;
    if (begin < end) {
      int64_t value = 0;
      for (std::size_t i = begin; i < end; ++i) value = value * 10 + (text[i] - '0');
      return value;
    }
    at += word.size();
  }
  return -1;
}

}  // namespace

void OutputParser::Feed(std::string_view chunk) {
  pending_.append(chunk);
  std::size_t start = 0;
  while (true) {
    const std::size_t stop = pending_.find_first_of("\b\r\n", start);
    if (stop == std::string::npos) break;
    const std::string_view piece(pending_.data() + start, stop - start);
    // Offsets count from the start of the whole output, since pendingOffset_ is where pending_
    // begins.
    if (IsPrompt(piece)) CountPrompt(piece, pendingOffset_ + start);
    Segment(piece, pending_[stop] == '\n');
    start = stop + 1;
  }
  // Text after the last separator stays buffered until a later chunk completes it.
  pending_.erase(0, start);
  pendingOffset_ += start;
  // A prompt waits for its answer without ending its line; a progress figure is
  // complete once written, and is only followed by the next update much later.
  if (IsPrompt(pending_)) CountPrompt(pending_, pendingOffset_);
  // The tail is reparsed on every Feed; values raise changed_ only when they differ, so a repeat
  // reports no change.
  ParsePercent(pending_);
}

void OutputParser::CountPrompt(std::string_view, uint64_t startOffset) {
  // A prompt seen unterminated in one Feed and again once its line ends has the same start offset,
  // so it is counted once.
  if (lastPromptOffset_ == startOffset) return;
  lastPromptOffset_ = startOffset;
  ++passwordPrompts_;
}

bool OutputParser::ParsePercent(std::string_view text) {
  text = TrimLeft(text);
  std::size_t pos = 0;
  while (pos < text.size() && pos < 3 && IsDigit(text[pos])) ++pos;
  // At most three digits, then '%', with a value up to 100: " 49%" gives 49, while "150%" is
  // rejected.
  if (pos == 0 || pos >= text.size() || text[pos] != '%') return false;
  int value = 0;
  for (std::size_t i = 0; i < pos; ++i) value = value * 10 + (text[i] - '0');
  if (value > 100) return false;
  text.remove_prefix(pos + 1);
  if (value != percent_) {
    percent_ = value;
    changed_ = true;
  }
  // " 49% 3" (items done), then without -bb1 " + name" (the current item).
  text = TrimLeft(text);
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  if (digits > 0) {
    int64_t done = 0;
    for (std::size_t i = 0; i < digits; ++i) done = done * 10 + (text[i] - '0');
    if (done != itemsDone_) {
      itemsDone_ = done;
      changed_ = true;
    }
    text = TrimLeft(text.substr(digits));
  }
  if (text.size() > 2 && text[1] == ' ' &&
      (text[0] == '+' || text[0] == '-' || text[0] == 'U' || text[0] == 'T')) {
    // Example: " 49% 3 + a.txt" sets percent 49, itemsDone 3 and currentItem "a.txt"; trailing
    // blanks left by overwritten text are trimmed.
    std::string item(text.substr(2));
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty() && item != currentItem_) {
      currentItem_ = std::move(item);
      changed_ = true;
    }
  }
  return true;
}

void OutputParser::Segment(std::string_view text, bool endsLine) {
  if (ParsePercent(text)) return;
  if (!endsLine) return;  // the clearing blanks between backspaces, or a cut-off figure
  // Item log lines of -bb1: "+ name" (add), "U name" (update), "- name" (extract),
  // "T name" (test).
  if (text.size() > 2 && text[1] == ' ' &&
      (text[0] == '+' || text[0] == '-' || text[0] == 'U' || text[0] == 'T')) {
    std::string item(text.substr(2));
    if (item != currentItem_) {
      currentItem_ = std::move(item);
      changed_ = true;
    }
    return;
  }
  const std::string_view trimmed = TrimLeft(text);
  if (trimmed.starts_with(kAddHead)) {
    const std::string_view rest = trimmed.substr(kAddHead.size());
    // Example: "Add new data to archive: 2 files, 6000 bytes" sets totalItems 2 and totalBytes
    // 6000; a missing figure gives 0.
    totalBytes_ = NumberBefore(rest, "bytes");
    const int64_t files = NumberBefore(rest, "file");
    totalItems_ = files < 0 ? 0 : files;
    if (totalBytes_ < 0) totalBytes_ = 0;
  } else if (trimmed.starts_with(kTypeHead)) {
    archiveOpened_ = true;
  }
  // Progress and item log lines returned earlier, so only other non-blank lines reach messages_,
  // trimmed on the left.
  if (!trimmed.empty()) {
    messages_.append(trimmed);
    messages_.push_back('\n');
  }
}

// Reads and clears the flag, so each change is reported once.
bool OutputParser::TakeChange() {
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

}  // namespace ziv::sevenzip
