// Running Windows programs under wine in tests: a private prefix kept in the build tree,
// quiet output, and a skip when wine is not installed.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ziv::testing {

inline bool WineAvailable() { return std::system("command -v wine >/dev/null 2>&1") == 0; }

// The prefix the tests share; created by wine on first use.
inline std::string WinePrefix() { return std::string(ZIV_PROGRAM_DIR) + "/../wineprefix-tests"; }

// Runs "wine <arguments>" (arguments already quoted for the shell) in prefix (the shared
// one when empty); the exit code.
inline int RunWine(const std::string& arguments, std::string* output = nullptr,
                   const std::string& prefix = {}) {
  const std::string command = "WINEPREFIX='" + (prefix.empty() ? WinePrefix() : prefix) +
                              "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' wine " +
                              arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
  const int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A Linux path as wine's Z: drive names it.
inline std::string WinePath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace ziv::testing
