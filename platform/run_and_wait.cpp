/*
 * Turns one Windows-style parameter string into an argument vector and runs a program with it
 * through ChildProcess, with all three standard streams set to null, then waits for its exit code.
 */
#include "platform/run_and_wait.h"

#include <exception>

#include "platform/child_process.h"

namespace ziv {

std::vector<std::string> SplitWindowsCommandLine(std::string_view commandLine) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::size_t n = commandLine.size();
  for (;;) {
    while (i < n && (commandLine[i] == ' ' || commandLine[i] == '\t')) ++i;
    if (i >= n) break;
    std::string argument;
    bool quoted = false;
    while (i < n) {
      const char c = commandLine[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        std::size_t slashes = 0;
        while (i < n && commandLine[i] == '\\') {
          ++slashes;
          ++i;
        }
        // For example, three backslashes before a quote give one backslash and a literal quote.
        // Two backslashes before a quote give one backslash, and the quote is left for the next
        // step, where it toggles quoting.
        if (i < n && commandLine[i] == '"') {
          argument.append(slashes / 2, '\\');
          if (slashes % 2 == 1) {
            argument.push_back('"');
            ++i;
          }
        } else {
          argument.append(slashes, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Only inside quotes does a doubled quote give one literal quote and keep the part quoted,
        // so "a""b" becomes a"b.
        if (quoted && i + 1 < n && commandLine[i + 1] == '"') {
          argument.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      argument.push_back(c);
      ++i;
    }
    // Pushed even when empty, so a bare "" yields one empty argument.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

int RunAndWait(const std::string& program, std::string_view parameters, bool show) {
  (void)show;
  ChildProcessOptions options;
  options.argv.push_back(program);
  for (std::string& argument : SplitWindowsCommandLine(parameters)) {
    options.argv.push_back(std::move(argument));
  }
  options.input = ChildStream::kNull;
  options.output = ChildStream::kNull;
  options.errors = ChildStream::kNull;
  try {
    ChildProcess child(options);
    return child.Wait();
  } catch (const std::exception&) {
    // A start failure surfaces as an exception and is reported as 0, the same as a clean exit.
    return 0;
  }
}

}  // namespace ziv
