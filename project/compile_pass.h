// The compile pass: substitutes compiler variables into the script's parameters, walks
// the "Compiler Variable If/Else/End" blocks and renames every line that takes no part
// in the build to "Comment". A project's pass compiles once; later calls hand back the
// first result until the project is released.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "project/text_list.h"

namespace ziv {

struct ProjectData;

inline constexpr std::string_view kCommandCompilerIf = "Compiler Variable If";
inline constexpr std::string_view kCommandCompilerElse = "Compiler Variable Else";
inline constexpr std::string_view kCommandCompilerEnd = "Compiler Variable End";
inline constexpr std::string_view kCommandComment = "Comment";
inline constexpr std::string_view kCommentedState = "C";

inline constexpr std::string_view kCompileSucceededText = "Script compiled successfully";
inline constexpr std::string_view kTooFewEndsText = "Insufficient COMPILER VARIABLE END statements";
inline constexpr std::string_view kTooManyEndsText = "Too many COMPILER VARIABLE END statements";

// The variables the pass substitutes: the given ones, then BUILDMODE and LANGUAGE.
std::string CompileVariableText(std::string_view compilerVariables, int buildType,
                                std::string_view language);

// Whether an If line's condition holds; the fields are the line's compiled fields 1 to 4.
bool CompilerConditionHolds(std::string_view field1, std::string_view op, std::string_view field3,
                            std::string_view negateField, std::string_view variableText);

class CompilePass {
 public:
  static constexpr int kSucceeded = -1;

  // Returns kSucceeded, or the index of the last script line when the blocks are
  // unbalanced (message tells which way; nothing is changed then). Raises ziv::Error
  // when a block's Else/End lies past the last line. When the pass has compiled
  // already it only hands `params` back in `compiled` (which may be the same object)
  // and counts the call.
  int Compile(const ParamCollection& params, TextList& scriptCommands, const TextList& scriptKeys,
              std::string_view language, int buildType, std::string& message,
              ParamCollection& compiled, std::string_view compilerVariables,
              const TextList& scriptStates);

  // Undoes the compile once the last holder releases: frees the compiled collection and
  // restores the command names. Every call counts down.
  void Release(ParamCollection& compiled, TextList& scriptCommands);

  [[nodiscard]] int Counter() const { return counter_; }

 private:
  int counter_ = 0;
  std::vector<std::string> savedCommands_;
};

// The pipeline's call before it writes the runtime script: hands back the project's
// compiled collection unchanged and counts the call. Returns the pass's result.
int RecompileProject(ProjectData& project, std::string& message);

}  // namespace ziv
