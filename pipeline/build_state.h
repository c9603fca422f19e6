// The state that the monitor (main thread), the build thread and the archive progress
// callback share during one build; part of the build session.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ziv {

struct BuildState {
  // Flags, each written by one side. Stores use release and loads acquire; succeeded is
  // stored before finished, so whoever sees finished also sees the final succeeded.
  std::atomic<bool> abortRequested{false};
  std::atomic<bool> finished{false};
  std::atomic<bool> succeeded{false};

  // One-slot progress mailbox. The callback writes currentItem and percent only while
  // progressUpdated is clear, then sets it; the main thread reads them only after it saw
  // the flag set and clears it afterwards. Updates arriving while it is set are dropped.
  std::string currentItem;
  std::int64_t percent = 0;
  std::atomic<bool> progressUpdated{false};

  // The group of progress lines. Both are changed on the main thread only (the build
  // thread starts a phase through a hand-over), so a poll never reads a prefix that is
  // being rewritten.
  std::string progressPrefix;
  std::atomic<bool> firstProgressLine{false};

  // Main thread only.
  std::vector<std::string>* buildLog = nullptr;  // the monitor's log
  std::string lastItemShown;
  int phase = 0;  // 0 none, 1 compression, 2 decompression
};

}  // namespace ziv
