/*
 * Starts 7-Zip with all three streams piped and polls it in a loop. Each round reads output and
 * errors, feeds the parser, answers any new password prompts and reports progress. The loop ends
 * when the output closes or the progress callback asks to stop. The child is then reaped, and the
 * parser's message lines become the outcome's output.
 */
#include "libs/sevenzip/seven_zip_run.h"

#include <chrono>

#include "platform/child_process.h"

namespace ziv::sevenzip {

namespace {

// Longest wait of one read, so prompts, cancels and heartbeats are handled at most about this
// late.
constexpr auto kPollStep = std::chrono::milliseconds(50);
constexpr auto kHeartbeat = std::chrono::milliseconds(200);

}  // namespace

RunOutcome RunSevenZip(const RunRequest& request) {
  ChildProcessOptions options;
  options.argv.reserve(request.arguments.size() + 1);
  options.argv.push_back(request.program);
  options.argv.insert(options.argv.end(), request.arguments.begin(), request.arguments.end());
  // Fixed message language and UTF-8 names, whatever the caller's locale.
  options.environment = {"LC_ALL=C.UTF-8", "LANG=C.UTF-8"};
  options.workingFolder = request.workingFolder;
  options.input = ChildStream::kPipe;
  options.output = ChildStream::kPipe;
  options.errors = ChildStream::kPipe;

  RunOutcome outcome;
  ChildProcess child(options);

  std::optional<std::string> password;
  bool passwordAsked = false;
  int promptsAnswered = 0;
  auto lastReport = std::chrono::steady_clock::now();
  std::string output;
  while (true) {
    output.clear();
    const bool open = child.ReadOutput(output, outcome.errors, kPollStep);
    outcome.parser.Feed(output);

    // Each prompt is answered once. The callback is asked only at the first prompt, and its
    // answer, or the lack of one, is reused for later prompts.
    while (promptsAnswered < outcome.parser.PasswordPrompts()) {
      ++promptsAnswered;
      if (!passwordAsked) {
        passwordAsked = true;
        if (request.password) password = request.password();
      }
      if (password) {
        child.WriteInput(*password + "\n");
      } else {
        outcome.promptUnanswered = true;
        outcome.promptBeforeOpen = !outcome.parser.ArchiveOpened();
        child.CloseInput();
      }
    }

    const auto now = std::chrono::steady_clock::now();
    const bool changed = outcome.parser.TakeChange();
    if (request.progress && (changed || now - lastReport >= kHeartbeat)) {
      lastReport = now;
      if (!request.progress(outcome.parser)) {
        child.Kill();
        child.Wait();
        outcome.cancelled = true;
        break;
      }
    }
    // Checked only after the round, so the last chunk is parsed and reported before the loop ends.
    if (!open) break;
  }
  if (!outcome.cancelled) outcome.exitCode = child.Wait();
  outcome.output = outcome.parser.MessageText();
  return outcome;
}

}  // namespace ziv::sevenzip
