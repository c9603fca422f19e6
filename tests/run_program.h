// Runs an outside program for a test (msiinfo, 7zz, python3, ...) from an argument
// vector, so that no path needs shell quoting, and keeps its exit code beside its output:
// a check then fails when the tool fails instead of reading nothing as an answer.
#pragma once

#include <string>
#include <vector>

#include "platform/child_process.h"

namespace ziv::testing {

struct ProgramRunOptions {
  std::string workingFolder;             // empty: the current folder
  std::vector<std::string> environment;  // "NAME=VALUE" entries added to the test's
};

inline ChildResult RunProgram(std::vector<std::string> argv, ProgramRunOptions options = {}) {
  ChildProcessOptions child;
  child.argv = std::move(argv);
  child.workingFolder = std::move(options.workingFolder);
  child.environment = std::move(options.environment);
  return RunChild(std::move(child));
}

}  // namespace ziv::testing
