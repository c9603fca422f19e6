// The compile pass: conditional blocks, comparison rules, substitution of the parameters,
// unbalanced blocks, the second call and the release that restores command names.
#include "project/compile_pass.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "project/project_data.h"

namespace ziv {
namespace {

// One script line: its command name, the fields written after its key in the parameter list, and
// whether its state marks it commented out.
struct Line {
  std::string command;
  std::vector<std::string> fields;
  bool commented = false;
  bool noBlock = false;  // the key has no parameter block at all
};

// The four fields are a variable name, an operator code, the value compared with and the negate
// flag. The cases use "0" for equal and "2" for greater than, and "3" never holds.
Line If(std::string f1, std::string op, std::string f3, std::string negate = "FALSE") {
  return {std::string(kCommandCompilerIf),
          {std::move(f1), std::move(op), std::move(f3), std::move(negate)}};
}
Line Else() { return {std::string(kCommandCompilerElse), {}}; }
Line End() { return {std::string(kCommandCompilerEnd), {}}; }
Line Cmd(std::string field = "x") { return {"Create Folder", {std::move(field)}}; }
Line Commented(Line line) {
  line.commented = true;
  return line;
}
// Build type 0 sets BUILDMODE to CD, so True() holds and False(), which compares with SFX, fails;
// under build type 1 the roles swap.
Line True() { return If("BUILDMODE", "0", "CD"); }  // with build type 0
Line False() { return If("BUILDMODE", "0", "SFX"); }

struct Script {
  // Builds the parallel lists commands, keys (K0, K1, ...) and states ("C" for commented, "A"
  // otherwise). It also builds one parameter list in which each key is followed by its line's
  // fields. A noBlock line adds nothing to that list, so it has no fields to read.
  explicit Script(const std::vector<Line>& lines) {
    TextList params;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string key = "K" + std::to_string(i);
      commands.Add(lines[i].command);
      keys.Add(key);
      states.Add(lines[i].commented ? "C" : "A");
      if (lines[i].noBlock) continue;
      params.Add(key);
      for (const auto& field : lines[i].fields) params.Add(field);
    }
    collection.push_back(std::move(params));
  }
  // On an unbalanced script the tests expect the index of the last line instead of kSucceeded,
  // with message holding the reason.
  int Compile(int buildType, const std::string& variables = "", const std::string& language = "") {
    return pass.Compile(collection, commands, keys, language, buildType, message, compiled,
                        variables, states);
  }
  // 'x' for a line that keeps its command, '-' for one turned into a comment.
  [[nodiscard]] std::string Pattern() const {
    std::string pattern;
    // Compile turns the dropped lines' commands into kCommandComment in place, so reading commands
    // afterwards shows which lines survive.
    for (const auto& command : commands) pattern += command == kCommandComment ? '-' : 'x';
    return pattern;
  }

  // The pass keeps state between calls: its Counter counts compiles not yet released, and Release
  // restores the original command names once that count reaches 0.
  CompilePass pass;
  TextList commands, keys, states;
  ParamCollection collection;
  ParamCollection compiled;
  std::string message;
};

// Each script holds a pass of its own, as each loaded project does.
class CompilePassTest : public ::testing::Test {};

// One table row: the script, the build type, the command-line variables and the language passed to
// Compile, and the expected Pattern.
struct BlockCase {
  std::string name;
  std::vector<Line> lines;
  int buildType;
  std::string variables;
  std::string language;
  std::string expected;
};

TEST_F(CompilePassTest, MarksTheLinesOfTrueBlocks) {
  // In each expected pattern, the If, Else and End lines of a taken block become comments, as does
  // every line in a branch not taken. So "true with else" gives "-x---", while "false with else"
  // keeps the Else branch's line and its End.
  const std::vector<BlockCase> cases{
      {"plain lines stay", {Cmd(), Cmd()}, 0, "", "", "xx"},
      {"true block keeps its body", {True(), Cmd(), End()}, 0, "", "", "-x-"},
      {"false block drops all", {If("BUILDMODE", "0", "CD"), Cmd(), End()}, 1, "", "", "---"},
      {"negated in SFX build",
       {If("BUILDMODE", "0", "CD", "TRUE"), Cmd(), End()},
       1,
       "",
       "",
       "-x-"},
      {"negated in CD build", {If("BUILDMODE", "0", "CD", "TRUE"), Cmd(), End()}, 0, "", "", "---"},
      {"true with else", {True(), Cmd(), Else(), Cmd(), End()}, 0, "", "", "-x---"},
      // The End of an outer false-with-Else block is marked like an ordinary line.
      {"false with else", {False(), Cmd(), Else(), Cmd(), End()}, 0, "", "", "---xx"},
      // A false block leaves depth at -1, so the next true block's End survives too.
      {"false then true", {False(), Cmd(), End(), True(), Cmd(), End()}, 0, "", "", "----xx"},
      {"nested true", {True(), True(), Cmd(), End(), Cmd(), End()}, 0, "", "", "--x-x-"},
      {"false inside true", {True(), False(), Cmd(), End(), Cmd(), End()}, 0, "", "", "----xx"},
      {"true inside false", {False(), True(), Cmd(), End(), Cmd(), End()}, 0, "", "", "------"},
      {"nested else skipped",
       {False(), True(), Cmd(), Else(), Cmd(), End(), Else(), Cmd(), End()},
       0,
       "",
       "",
       "-------xx"},
      {"commented lines never count",
       {True(), Cmd(), Commented(End()), Commented(Cmd()), End()},
       0,
       "",
       "",
       "-x---"},
      {"commented End inside a false block",
       {False(), Commented(End()), Cmd(), End(), Cmd()},
       0,
       "",
       "",
       "----x"},
      {"commented If is ignored",
       {Commented(False()), Cmd(), True(), Cmd(), End()},
       0,
       "",
       "",
       "-x-x-"},
      // Numbers compare as numbers, anything else as text.
      {"10 > 9", {If("N", "2", "9"), Cmd(), End()}, 0, "N=10", "", "-x-"},
      {"10a > 9 as text fails", {If("N", "2", "9"), Cmd(), End()}, 0, "N=10a", "", "---"},
      {"b > a as text", {If("N", "2", "a"), Cmd(), End()}, 0, "N=b", "", "-x-"},
      {"-3 > -10", {If("N", "2", "-10"), Cmd(), End()}, 0, "N=-3", "", "-x-"},
      {"5 contains 5", {If("N", "1", "5"), Cmd(), End()}, 0, "N=5", "", "-x-"},
      {"15 does not contain 5", {If("N", "1", "5"), Cmd(), End()}, 0, "N=15", "", "---"},
      {"A15 contains 5", {If("N", "1", "5"), Cmd(), End()}, 0, "N=A15", "", "-x-"},
      {"text equality is case-sensitive",
       {If("N", "0", "abc"), Cmd(), End()},
       0,
       "N=ABC",
       "",
       "---"},
      {"unknown operator", {If("N", "3", "1"), Cmd(), End()}, 0, "N=1", "", "---"},
      {"#X# on the right", {If("N", "0", "#X#"), Cmd(), End()}, 0, "N=v,X=v", "", "-x-"},
      {"#N# on the left", {If("#N#", "0", "v"), Cmd(), End()}, 0, "\"N=v\"", "", "---"},
      // #BUILDMODE# is replaced by CD first, so the If reads the variable named CD.
      {"substituted field 1",
       {If("#BUILDMODE#", "0", "yes"), Cmd(), End()},
       0,
       "CD=yes",
       "",
       "-x-"},
      {"command line first wins", {If("A", "0", "2"), Cmd(), End()}, 0, "\"A=2\",A=1", "", "-x-"},
      {"language splits at a blank",
       {If("LANGUAGE", "0", "CHINESE"), Cmd(), End()},
       0,
       "",
       "CHINESE (PRC)",
       "-x-"},
      {"patch build mode", {If("BUILDMODE", "0", "PATCH"), Cmd(), End()}, 3, "", "", "-x-"},
      {"web build mode", {If("BUILDMODE", "0", "WEB"), Cmd(), End()}, 2, "", "", "-x-"},
      {"If without a block",
       {{std::string(kCommandCompilerIf), {}, false, true}, Cmd(), End()},
       0,
       "",
       "",
       "---"},
  };
  for (const auto& c : cases) {
    // A fresh Script for each case, so no pass state or renamed command carries over.
    Script script(c.lines);
    EXPECT_EQ(script.Compile(c.buildType, c.variables, c.language), CompilePass::kSucceeded)
        << c.name;
    EXPECT_EQ(script.message, kCompileSucceededText) << c.name;
    EXPECT_EQ(script.Pattern(), c.expected) << c.name;
    // Releasing after each case brings the counter back to 0 and restores the names.
    script.pass.Release(script.compiled, script.commands);
  }
}

TEST_F(CompilePassTest, KeptEndLinesKeepTheirCommand) {
  // A false block with an Else keeps indexes 3 and 4, and the kept End is still named as an End,
  // not as a comment.
  Script script({False(), Cmd(), Else(), Cmd("kept"), End()});
  ASSERT_EQ(script.Compile(0), CompilePass::kSucceeded);
  EXPECT_EQ(script.commands.At(4), kCommandCompilerEnd);
  script.pass.Release(script.compiled, script.commands);
}

TEST_F(CompilePassTest, SubstitutesEveryParameterLineIntoOneList) {
  Script script({Cmd("#DIR#\\#BUILDMODE#"), Cmd("#LANGUAGE#$NEWLINE$#"), Cmd("plain $NEWLINE$")});
  script.collection.push_back(TextList{"extra #DIR#"});
  // Build type 1 gives SFX for #BUILDMODE#, the quoted command-line entry gives DIR, and the
  // language fills #LANGUAGE#.
  ASSERT_EQ(script.Compile(1, "\"DIR=C:\\out\"", "German"), CompilePass::kSucceeded);
  ASSERT_EQ(script.compiled.size(), 1u);
  // All parameter lists end up in one compiled list, with the second list's line last. $NEWLINE$
  // became CRLF in K1's line but stayed as written in K2's plain line.
  EXPECT_EQ(script.compiled[0].Lines(),
            (std::vector<std::string>{"K0", "C:\\out\\SFX", "K1", "German\r\n#", "K2",
                                      "plain $NEWLINE$", "extra C:\\out"}));
  // The input collection is left as it was.
  EXPECT_EQ(script.collection[0].At(1), "#DIR#\\#BUILDMODE#");
  script.pass.Release(script.compiled, script.commands);
}

TEST_F(CompilePassTest, UnbalancedBlocksFailAndChangeNothing) {
  // Too few Ends and too many Ends give different messages; a commented If or End is left out of
  // the count, so each of these scripts fails.
  const std::vector<std::tuple<std::vector<Line>, std::string_view>> cases{
      {{True(), Cmd()}, kTooFewEndsText},
      {{True(), True(), Cmd(), End()}, kTooFewEndsText},
      {{Cmd(), End()}, kTooManyEndsText},
      {{True(), Commented(End()), Cmd()}, kTooFewEndsText},  // a commented End does not count
      {{Commented(True()), Cmd(), End()}, kTooManyEndsText},
  };
  for (const auto& [lines, message] : cases) {
    Script script(lines);
    const TextList before = script.commands;
    // For example, {True(), Cmd()} has two lines, so the result is 1.
    EXPECT_EQ(script.Compile(0), static_cast<int>(lines.size()) - 1);
    EXPECT_EQ(script.message, message);
    // A failed compile renames nothing, fills no output and leaves the counter at 0.
    EXPECT_EQ(script.commands.Lines(), before.Lines());
    EXPECT_TRUE(script.compiled.empty());
    EXPECT_EQ(script.pass.Counter(), 0);
  }
}

TEST_F(CompilePassTest, BlockEndingBeforeItsStartRaisesTheIndexError) {
  // Balanced counts, but the End stands before the If (or Else) that needs it.
  const std::vector<std::vector<Line>> cases{
      {End(), False(), Cmd()},
      {End(), True(), Cmd(), Else(), Cmd()},
      {False(), Cmd(), Commented(End()), Cmd(), End(), End(), False()},
  };
  for (const auto& lines : cases) {
    Script script(lines);
    const TextList before = script.commands;
    // The counts balance here, so the failure surfaces as a thrown Error rather than a returned
    // index.
    try {
      script.Compile(0);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("List index out of bounds"), std::string::npos)
          << e.what();
    }
    // Nothing compiled: the names are untouched and a later load compiles afresh.
    EXPECT_EQ(script.commands.Lines(), before.Lines());
    EXPECT_EQ(script.pass.Counter(), 0);
  }
}

TEST_F(CompilePassTest, SecondCallHandsBackTheResultAndReleaseRestoresNames) {
  Script script({False(), Cmd("a"), End(), Cmd("b")});
  const TextList original = script.commands;
  ASSERT_EQ(script.Compile(0), CompilePass::kSucceeded);
  const std::string compiledPattern = script.Pattern();
  EXPECT_EQ(compiledPattern, "---x");
  EXPECT_EQ(script.pass.Counter(), 1);

  // The pipeline's call: same collection back, nothing renamed again, counter 2.
  ParamCollection again;
  std::string message;
  // Build type 1 would flip the False() test, so the unchanged pattern shows that no recompiling
  // happened.
  const int result = script.pass.Compile(script.compiled, script.commands, script.keys, "", 1,
                                         message, again, "", script.states);
  EXPECT_EQ(result, CompilePass::kSucceeded);
  EXPECT_EQ(message, kCompileSucceededText);
  EXPECT_EQ(again[0].Lines(), script.compiled[0].Lines());
  EXPECT_EQ(script.Pattern(), compiledPattern);
  EXPECT_EQ(script.pass.Counter(), 2);

  // Handing the same object in and out copies nothing and keeps it intact.
  script.pass.Compile(script.compiled, script.commands, script.keys, "", 1, message,
                      script.compiled, "", script.states);
  EXPECT_EQ(script.compiled[0].Lines(), again[0].Lines());
  EXPECT_EQ(script.pass.Counter(), 3);

  // Each Release lowers the counter by one; the names come back and compiled is cleared only on
  // the release that reaches 0.
  script.pass.Release(again, script.commands);
  script.pass.Release(again, script.commands);
  EXPECT_EQ(script.Pattern(), compiledPattern);  // still held: nothing restored yet
  EXPECT_EQ(script.pass.Counter(), 1);
  script.pass.Release(script.compiled, script.commands);
  EXPECT_EQ(script.commands.Lines(), original.Lines());
  EXPECT_TRUE(script.compiled.empty());
  EXPECT_EQ(script.pass.Counter(), 0);
}

TEST_F(CompilePassTest, RecompileProjectHandsBackTheLoadedResult) {
  ProjectData project;
  project.scriptCommands = TextList{"Create Folder"};
  project.scriptKeys = TextList{"K0"};
  project.scriptStates = TextList{"A"};
  project.compiledParams = {TextList{"K0", "#A#"}};
  project.settings.compilerVariables = "A=1";
  std::string message;
  // Nothing compiled yet: the call compiles.
  ASSERT_EQ(RecompileProject(project, message), CompilePass::kSucceeded);
  EXPECT_EQ(project.scriptParams.Lines(), (std::vector<std::string>{"K0", "1"}));
  project.settings.compilerVariables = "A=2";
  // With a compile still held, this call hands back that result rather than substituting A=2, so
  // the field still reads 1 and the counter becomes 2.
  ASSERT_EQ(RecompileProject(project, message), CompilePass::kSucceeded);
  EXPECT_EQ(project.compiledParams[0].Lines(), (std::vector<std::string>{"K0", "1"}));
  EXPECT_EQ(project.compilePass.Counter(), 2);
  // Two compiles need two releases to bring the counter to 0.
  project.compilePass.Release(project.compiledParams, project.scriptCommands);
  project.compilePass.Release(project.compiledParams, project.scriptCommands);
  EXPECT_EQ(project.compilePass.Counter(), 0);
}

TEST(CompileVariableTextTest, AppendsBuildModeAndLanguage) {
  // BUILDMODE follows the given variables after a comma, and LANGUAGE is added only when a
  // language is given. An unknown build type such as 7 leaves BUILDMODE empty, and with no
  // variables there is no leading comma.
  EXPECT_EQ(CompileVariableText("", 0, ""), "BUILDMODE=CD");
  EXPECT_EQ(CompileVariableText("\"A=1\"", 1, "German"), "\"A=1\",BUILDMODE=SFX,LANGUAGE=German");
  EXPECT_EQ(CompileVariableText("A=1", 7, ""), "A=1,BUILDMODE=");
}

}  // namespace
}  // namespace ziv
