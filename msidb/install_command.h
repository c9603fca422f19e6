// The install commands that produce database content: each command's unit defines its
// row (name, named flags, compiler) and the command table lists the rows.
#pragma once

#include <cstdint>
#include <string_view>

namespace ziv {

class LineCompilation;

using CommandCompiler = void (*)(LineCompilation& line);

// Named bits of a command's row.
enum InstallCommandFlag : std::uint32_t {
  kNoCommandFlags = 0,
  // The line's content comes from the current media folder, which must exist.
  kNeedsMedia = 1u << 0,
  // Carries files: a cancel during the command is noticed right after it.
  kAbortCheckAfter = 1u << 1,
  // The compiler runs the line's common steps itself: a look-up that can fail must come
  // before the line's feature exists.
  kRunsCommonStepsItself = 1u << 2,
};

struct InstallCommand {
  std::string_view name;
  std::uint32_t flags;
  // Runs after the line's common steps (feature and action context), unless the row
  // says the compiler runs them.
  CommandCompiler compile;

  [[nodiscard]] constexpr bool Has(InstallCommandFlag flag) const { return (flags & flag) != 0; }
};

// The row of a command (names compare exactly), or nullptr.
const InstallCommand* FindInstallCommand(std::string_view command);

}  // namespace ziv
