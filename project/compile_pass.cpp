/*
 * Runs the compile pass of a project. It substitutes compiler variables into the parameters,
 * evaluates the script's compiler If/Else/End blocks and turns every line outside a taken branch
 * into a comment. CompilePass keeps a nesting counter: only the first Compile does the work and
 * saves the original commands, later calls just copy, and Release restores the commands when the
 * counter leaves 1. RecompileProject drives this for a ProjectData and copies the compiled
 * parameters into the script parameters.
 */
#include "project/compile_pass.h"

#include <cstdint>

#include "platform/error.h"
#include "project/build_type.h"
#include "project/booleans.h"
#include "project/compiler_variables.h"
#include "project/field_lookup.h"
#include "project/text_primitives.h"

namespace ziv {

namespace {

bool IsActive(const TextList& scriptStates, int line) {
  return scriptStates.At(line) != kCommentedState;
}

bool IsCommand(const TextList& scriptCommands, int line, std::string_view command) {
  return scriptCommands.At(line) == command;
}

// Sets the marks of the lines that take part in the build. The walk keeps the authoring
// tool's depth arithmetic (it may go below zero), since which End lines survive depends
// on it.
class BlockWalk {
 public:
  BlockWalk(const TextList& commands, const TextList& keys, const TextList& states,
            const FieldLookup& fields, std::string_view variableText)
      : commands_(commands),
        keys_(keys),
        states_(states),
        fields_(fields),
        variableText_(variableText),
        marks_(static_cast<std::size_t>(commands.Count()), false) {}

  std::vector<bool> Run() {
    const int lineCount = commands_.Count();
    // The cursor starts before the first line; each turn advances it to the next active line.
    int cursor = -1;
    int depth = 0;
    bool skipFalse = false;
    bool skipToEnd = false;
    bool atEnd = false;
    for (;;) {
      if (skipFalse) {
        cursor = ScanForward(cursor, /*stopOnElse=*/true);
        skipFalse = false;
        // When the scan stops on an End, the cursor steps back one so the next step lands on that
        // End with atEnd set. Depth is then lowered although the false If never raised it.
        if (IsCommand(commands_, cursor, kCommandCompilerEnd)) {
          --cursor;
          atEnd = true;
        }
      }
      if (skipToEnd) {
        cursor = ScanForward(cursor, /*stopOnElse=*/false);
        skipToEnd = false;
        --cursor;
        atEnd = true;
      }
      do {
        ++cursor;
      } while (cursor < lineCount && !IsActive(states_, cursor));
      if (cursor >= lineCount) break;

      if (IsCommand(commands_, cursor, kCommandCompilerIf)) {
        if (ConditionHolds(cursor)) {
          ++depth;
        } else {
          skipFalse = true;
        }
      } else if (atEnd && IsCommand(commands_, cursor, kCommandCompilerEnd)) {
        --depth;
        atEnd = false;
      } else if (IsCommand(commands_, cursor, kCommandCompilerElse)) {
        skipToEnd = true;
      } else if (depth > 0 && IsCommand(commands_, cursor, kCommandCompilerEnd)) {
        --depth;
      } else {
        // Trace at depth 0 for If(false) A Else B End: A is skipped, and B is marked. End is
        // marked as well, since atEnd is unset and depth is 0. For If(true) A Else B End, only A
        // is marked, and the End lowers depth back to 0.
        marks_[static_cast<std::size_t>(cursor)] = true;
      }
    }
    return std::move(marks_);
  }

 private:
  // Moves to the Else (when asked) or End that closes the block opened before `from`.
  int ScanForward(int from, bool stopOnElse) const {
    int nesting = 0;
    int cursor = from;
    for (;;) {
      ++cursor;
      if (cursor >= commands_.Count()) {
        // Running past the last line means the block is unclosed; the message names the 1-based
        // line the scan started from.
        throw Error(ListIndexErrorText(cursor) + ": no matching \"" +
                    std::string(kCommandCompilerEnd) + "\" after script line " +
                    std::to_string(from + 1));
      }
      const bool active = IsActive(states_, cursor);
      const std::string& command = commands_.At(cursor);
      bool stepped = false;
      if (active && command == kCommandCompilerIf) {
        ++nesting;
        stepped = true;
      } else if (active && command == kCommandCompilerEnd) {
        --nesting;
        // An End that closes a nested If counts as stepped and is not returned. Only an End with
        // nesting below 0 ends the scan, and commented-out lines never count.
        if (nesting >= 0) stepped = true;
      }
      const bool closing =
          command == kCommandCompilerEnd || (stopOnElse && command == kCommandCompilerElse);
      if (closing && nesting <= 0 && !stepped && active) return cursor;
    }
  }

  bool ConditionHolds(int line) const {
    const std::string& key = keys_.At(line);
    return CompilerConditionHolds(fields_.Field(key, 1), fields_.Field(key, 2),
                                  fields_.Field(key, 3), fields_.Field(key, 4), variableText_);
  }

  const TextList& commands_;
  const TextList& keys_;
  const TextList& states_;
  const FieldLookup& fields_;
  std::string_view variableText_;
  std::vector<bool> marks_;
};

}  // namespace

// Example: ("A=1", 1, "EN") gives "A=1,BUILDMODE=SFX,LANGUAGE=EN", and ("", 9, "") gives
// "BUILDMODE=".
std::string CompileVariableText(std::string_view compilerVariables, int buildType,
                                std::string_view language) {
  std::string text(compilerVariables);
  if (!text.empty()) text += ',';
  text += "BUILDMODE=";
  text += BuildModeName(ToBuildType(buildType));
  if (!language.empty()) {
    text += ",LANGUAGE=";
    text += language;
  }
  return text;
}

bool CompilerConditionHolds(std::string_view field1, std::string_view op, std::string_view field3,
                            std::string_view negateField, std::string_view variableText) {
  const std::vector<CompilerVariable> variables = ParseCompilerVariables(variableText);
  std::string leftName = DelimitedName(field1);
  if (leftName.empty()) leftName = std::string(field1);
  // The left field is always read as a variable, by its delimited name or, failing that, the whole
  // field. The right field is a literal unless it holds a delimited name.
  const std::string left = VariableValue(leftName, variables);
  const std::string rightName = DelimitedName(field3);
  const std::string right =
      rightName.empty() ? std::string(field3) : VariableValue(rightName, variables);
  const bool negate = TextToBool(negateField);

  bool result = false;
  std::int32_t leftNumber = 0;
  std::int32_t rightNumber = 0;
  if (TryParseInt32(left, leftNumber) && TryParseInt32(right, rightNumber)) {
    // With two numbers, ops 0 and 1 both mean equality, and an op other than 0, 1 or 2 leaves the
    // result false.
    if (op == "0" || op == "1") {
      result = leftNumber == rightNumber;
    } else if (op == "2") {
      result = leftNumber > rightNumber;
    }
  } else if (op == "0") {
    result = left == right;
  } else if (op == "1") {
    result = Position(right, left) > 0;
  } else if (op == "2") {
    result = left.compare(right) > 0;  // char_traits<char> compares bytes as unsigned
  }
  // Negation flips the result, so an unknown op with a true negate field holds.
  return result != negate;
}

int CompilePass::Compile(const ParamCollection& params, TextList& scriptCommands,
                         const TextList& scriptKeys, std::string_view language, int buildType,
                         std::string& message, ParamCollection& compiled,
                         std::string_view compilerVariables, const TextList& scriptStates) {
  message = kCompileSucceededText;
  // A later call while a compile is in effect only copies params into compiled and counts the
  // nesting. The copy is skipped when both are the same object.
  if (counter_ >= 1) {
    if (&compiled != &params) compiled = params;
    ++counter_;
    return kSucceeded;
  }
  counter_ = 1;
  const std::string variableText = CompileVariableText(compilerVariables, buildType, language);
  // Saved before any line is rewritten so that Release can put the commands back.
  savedCommands_ = scriptCommands.Lines();

  try {
    const int lineCount = scriptCommands.Count();
    int ifCount = 0;
    int endCount = 0;
    for (int i = 0; i < lineCount; ++i) {
      if (!IsActive(scriptStates, i)) continue;
      if (IsCommand(scriptCommands, i, kCommandCompilerIf)) ++ifCount;
      if (IsCommand(scriptCommands, i, kCommandCompilerEnd)) ++endCount;
    }
    // Only active If and End lines are counted. On a mismatch the last line's index is returned;
    // e.g. 10 lines with 3 Ifs and 2 Ends return 9 with the too-few-Ends text.
    if (ifCount != endCount) {
      message = endCount < ifCount ? kTooFewEndsText : kTooManyEndsText;
      counter_ = 0;
      savedCommands_.clear();
      return lineCount - 1;
    }

    const std::vector<CompilerVariable> variables = ParseCompilerVariables(variableText);
    TextList flat;
    // All parameter lists are flattened, after substitution, into the single list the result
    // holds.
    for (const TextList& list : params) {
      for (const std::string& line : list) flat.Add(Substitute(line, variables));
    }
    ParamCollection result;
    result.push_back(std::move(flat));

    // Conditions look up fields in the substituted parameters, not in the originals.
    const FieldLookup fields(result);
    const std::vector<bool> marks =
        BlockWalk(scriptCommands, scriptKeys, scriptStates, fields, variableText).Run();
    for (int i = 0; i < lineCount; ++i) {
      // Every unmarked line becomes a comment command, including If, Else and End lines and
      // skipped branches; the states list is left unchanged.
      if (!marks[static_cast<std::size_t>(i)]) scriptCommands.At(i) = std::string(kCommandComment);
    }
    // Assigned last, so that when compiled and params are the same object, the input was read in
    // full first.
    compiled = std::move(result);
    return kSucceeded;
  } catch (...) {
    // Nothing was compiled: a later load must be able to compile again.
    counter_ = 0;
    savedCommands_.clear();
    throw;
  }
}

void CompilePass::Release(ParamCollection& compiled, TextList& scriptCommands) {
  // Only the outermost release clears the compiled parameters and restores the commands; inner
  // releases just count down.
  if (counter_ == 1) {
    compiled.clear();
    scriptCommands.Lines() = std::move(savedCommands_);
    savedCommands_.clear();
  }
  --counter_;
}

int RecompileProject(ProjectData& project, std::string& message) {
  const TProjectStruct& settings = project.settings;
  // Read before the call, because Compile raises the counter, and scriptParams is updated only by
  // the call that really compiled. compiledParams serves as both input and output here.
  const bool compiles = project.compilePass.Counter() < 1;
  const int result = project.compilePass.Compile(
      project.compiledParams, project.scriptCommands, project.scriptKeys, settings.language,
      settings.buildType, message, project.compiledParams, settings.compilerVariables,
      project.scriptStates);
  if (compiles && result == CompilePass::kSucceeded && !project.compiledParams.empty()) {
    project.scriptParams = project.compiledParams.front();
  }
  return result;
}

}  // namespace ziv
