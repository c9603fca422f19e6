// Reads 7-Zip's console output as it arrives (progress switched to standard output with
// -bsp1 and one log line per item with -bb1): percentage, items done, current item,
// totals, password prompts, and the plain message lines kept for error analysis.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ziv::sevenzip {

class OutputParser {
 public:
  // Feeds the next chunk of standard output; chunks may split anywhere.
  void Feed(std::string_view chunk);

  [[nodiscard]] int Percent() const { return percent_; }
  [[nodiscard]] int64_t ItemsDone() const { return itemsDone_; }
  [[nodiscard]] const std::string& CurrentItem() const { return currentItem_; }
  // From the "Add new data to archive: ..." line of an add; -1 while unknown.
  [[nodiscard]] int64_t TotalBytes() const { return totalBytes_; }
  [[nodiscard]] int64_t TotalItems() const { return totalItems_; }
  // Number of password prompts printed so far (the prompt is not ended by a newline).
  [[nodiscard]] int PasswordPrompts() const { return passwordPrompts_; }
  // True once the archive's properties ("Type = ...") were printed, i.e. it was opened.
  [[nodiscard]] bool ArchiveOpened() const { return archiveOpened_; }
  // Lines that are neither progress nor item log, in order, each ended by '\n'.
  [[nodiscard]] const std::string& MessageText() const { return messages_; }

  // True when percentage, items done or current item changed since the last call.
  bool TakeChange();

 private:
  void Segment(std::string_view text, bool endsLine);
  bool ParsePercent(std::string_view text);
  void CountPrompt(std::string_view text, uint64_t startOffset);

  std::string pending_;
  uint64_t pendingOffset_ = 0;  // stream offset of pending_'s first byte
  uint64_t lastPromptOffset_ = UINT64_MAX;
  int percent_ = 0;
  int64_t itemsDone_ = 0;
  std::string currentItem_;
  int64_t totalBytes_ = -1;
  int64_t totalItems_ = -1;
  int passwordPrompts_ = 0;
  bool archiveOpened_ = false;
  bool changed_ = false;
  std::string messages_;
};

}  // namespace ziv::sevenzip
