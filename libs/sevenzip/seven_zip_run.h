// One run of the 7-Zip program: answers its password prompts through standard input
// (never on the command line), reports its progress while it works and ends it at once
// when the caller cancels.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libs/sevenzip/output_parser.h"

namespace ziv::sevenzip {

struct RunRequest {
  std::string program;
  std::vector<std::string> arguments;  // after the program name
  std::string workingFolder;
  // Asked at each password prompt; no answer closes 7-Zip's input, which makes it give up.
  std::function<std::optional<std::string>()> password;
  // Called when the progress changed and at least every kHeartbeat while 7-Zip runs, so
  // that a cancel is noticed even while 7-Zip prints nothing; false cancels.
  std::function<bool(const OutputParser&)> progress;
};

struct RunOutcome {
  int exitCode = -1;
  bool cancelled = false;
  bool promptUnanswered = false;  // 7-Zip asked for a password and none was there
  bool promptBeforeOpen = false;  // ... while opening the archive (encrypted headers)
  std::string output;             // standard output without progress figures
  std::string errors;             // standard error
  OutputParser parser;
};

// Raises ziv::Error when the program cannot be started.
RunOutcome RunSevenZip(const RunRequest& request);

}  // namespace ziv::sevenzip
