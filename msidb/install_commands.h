// The install commands that produce database content: which need a media folder and
// which compiler turns each into wrapper calls.
#pragma once

#include <string_view>

namespace ziv {

class LineCompilation;

using CommandCompiler = void (*)(LineCompilation& line);

struct InstallCommand {
  std::string_view name;
  bool needsMedia;
  // Nothing yet: the line gets its feature and context only.
  CommandCompiler compile;
  // The compiler runs the common steps itself, because something must be resolved
  // before the line's feature exists.
  bool compilerRunsCommonSteps;
  // Carries files: a cancel during the command is noticed right after it.
  bool abortCheckAfter;
};

// The entry of a command (names compare exactly), or nullptr.
const InstallCommand* FindInstallCommand(std::string_view command);

}  // namespace ziv
