// Loading projects from files built by the tests: the project file with its optional
// groups, script and include files, command-line values, and the compile at the end.
#include "project/project_loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "project/compile_pass.h"
#include "project/field_lookup.h"
#include "project_fixture.h"

namespace ziv {
namespace {

using testing::FixtureLine;
using testing::ProjectFileBuilder;
using testing::ScriptBuilder;
using testing::TempFolder;
using testing::WriteLines;

// Each test gets two TempFolder members, one for the project and one as the program folder. SetUp
// prepares both so that a test which only writes a project file can load it. TearDown releases
// whatever the last successful load left behind. It then requires the compile pass counter to be
// 0, whether or not a release happened.
class ProjectLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Include-script entries are looked up in this runtimes subfolder after the project folder, so
    // it has to exist before any load.
    std::filesystem::create_directories(programFolder_ + "runtimes");
    // demo.vel matches ProjectFileBuilder's default scriptPath, so every project gets a one-line
    // script. Tests that need other script content overwrite this file after SetUp.
    ScriptBuilder().Add("Plain").Write(folder_ / "demo.vel");
  }
  void TearDown() override {
    // loaded_ is true only after LoadProject returned normally, so a load that threw is never
    // released here.
    if (loaded_) ReleaseProject(project_);
    EXPECT_EQ(project_.compilePass.Counter(), 0);
  }

  LoadRequest Request(const std::string& projectName = "demo.mpr") const {
    // The middle strings start empty, so nothing on the command line overrides the file. Tests
    // that need command-line values set them by name on the returned request.
    return LoadRequest{folder_ / projectName, "", "", "", programFolder_};
  }
  void WriteProject(const ProjectFileBuilder& builder, int groups = 8,
                    const std::string& name = "demo.mpr") {
    // builder.Lines(groups) writes the fixed part plus only the first groups optional groups, so
    // groups chooses the line after which the file ends.
    WriteLines(folder_ / name, builder.Lines(groups));
  }
  void Load(const LoadRequest& request) {
    // Releasing before every load lets one test load several times into the same ProjectData.
    if (loaded_) ReleaseProject(project_);
    // Cleared before LoadProject so that, if it throws, neither TearDown nor the next Load
    // releases the half-loaded data.
    loaded_ = false;
    LoadProject(project_, request);
    loaded_ = true;
  }
  void Load() { Load(Request()); }
  // A thrown Error becomes its message, and success becomes "(loaded)". This lets a test compare
  // one string in both cases; other exception types are not caught.
  std::string LoadError(const LoadRequest& request) {
    try {
      Load(request);
    } catch (const Error& e) {
      return e.what();
    }
    return "(loaded)";
  }
  std::string LoadError() { return LoadError(Request()); }

  TempFolder folder_;
  TempFolder programDir_;
  // Initialised from programDir_, which must be declared above it because members are initialised
  // in declaration order.
  std::string programFolder_ = programDir_.Path();
  ProjectData project_;
  bool loaded_ = false;
};

TEST_F(ProjectLoaderTest, ReadsEverySettingOfAFullProjectFile) {
  ProjectFileBuilder builder;
  builder.dialogFiles = {"welcome.dlg", "finish.dlg"};
  builder.supportFiles = {"logo.bmp"};
  WriteProject(builder);
  Load();
  const TProjectStruct& s = project_.settings;
  EXPECT_EQ(project_.projectFilePath, folder_ / "demo.mpr");
  EXPECT_EQ(project_.scriptFilePath, folder_ / "demo.vel");
  EXPECT_EQ(project_.dialogFiles.Lines(), (std::vector<std::string>{"welcome.dlg", "finish.dlg"}));
  EXPECT_EQ(project_.supportFiles.Lines(), std::vector<std::string>{"logo.bmp"});
  EXPECT_EQ(s.buildType, 1);
  // buildType is parsed to an integer, while the compression level "3" is kept as text.
  EXPECT_EQ(s.compressionLevel, "3");
  EXPECT_TRUE(s.useDefaultBuildFolder);
  EXPECT_EQ(s.customBuildFolder, "/builds/");
  EXPECT_EQ(s.manufacturer, "Maker");
  EXPECT_EQ(s.productName, "Product");
  EXPECT_EQ(s.productValueA, "{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(s.productValueB, "value B");
  EXPECT_EQ(s.productVersion, "1.2.3");
  EXPECT_EQ(s.language, "English");
  EXPECT_EQ(s.summaryTitle, "Title");
  EXPECT_EQ(s.summarySubject, "Subject");
  EXPECT_EQ(s.summaryAuthor, "Author");
  EXPECT_EQ(s.summaryComments, "Comments");
  EXPECT_EQ(s.revisionCode, "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
  EXPECT_EQ(s.runtimeValues, (std::array<std::string, 5>{"rt1", "rt2", "rt3", "rt4", "rt5"}));
  EXPECT_FALSE(s.debugBuild);
  EXPECT_EQ(s.outputBaseName, "");
  // The file holds "-1" here, which reads as true under the same rule as TextToBool.
  EXPECT_TRUE(s.reservedFlag);
  EXPECT_EQ(s.signingKeyFile, "key.pvk");
  EXPECT_EQ(s.signingTimestampAddress, "http://ts");
  EXPECT_EQ(s.signingInformationAddress, "http://info");
  EXPECT_EQ(s.patchDescription, "Fixes");
}

// Each optional group either comes from the file or keeps its defaults.
TEST_F(ProjectLoaderTest, ProjectFileEndingAfterAnyGroupGetsTheDefaultsOfTheRest) {
  ProjectFileBuilder builder;
  // A name that resolves to no file is still kept in the list as written.
  builder.includeScripts = {"nowhere.vel", "$"};
  for (int groups = 0; groups <= 8; ++groups) {
    SCOPED_TRACE("optional groups written: " + std::to_string(groups));
    WriteProject(builder, groups);
    Load();
    const TProjectStruct& s = project_.settings;
    // In file order, optional group i (0 for signing up to 7 for includes) is present only when
    // groups > i. For example, groups = 3 writes signing, variables and merge modules and nothing
    // else.
    const bool signing = groups > 0, variables = groups > 1, merge = groups > 2,
               references = groups > 3, patch = groups > 4, runtime = groups > 5,
               encryption = groups > 6, includes = groups > 7;
    EXPECT_EQ(s.codeSigning, signing);
    EXPECT_EQ(s.signingCertificateFile, signing ? "cert.spc" : "");
    EXPECT_EQ(s.signingInformationAddress, signing ? "http://info" : "");
    EXPECT_EQ(s.compilerVariables, variables ? "A=1" : "");
    EXPECT_EQ(project_.mergeModules.Lines(),
              merge ? std::vector<std::string>{"mm.msm"} : std::vector<std::string>{});
    EXPECT_EQ(project_.patchReferences.Lines(),
              references ? std::vector<std::string>{"base.msi"} : std::vector<std::string>{});
    EXPECT_EQ(s.patchDisplayName, patch ? "Patch" : "");
    // Without the group the classification defaults to "Service Pack", while the builder writes
    // "Hotfix".
    EXPECT_EQ(s.patchClassification, patch ? "Hotfix" : "Service Pack");
    EXPECT_EQ(s.includeWholeFilesOnly, patch);
    EXPECT_EQ(s.upgradeTargetFlag, patch);
    EXPECT_EQ(s.optimizeForLargeFiles, patch);
    // The builder writes FALSE for these two flags and their defaults are true, so they invert
    // with patch, unlike the other flags.
    EXPECT_EQ(s.allowRemoval, !patch);
    EXPECT_EQ(s.recordCreationTime, !patch);
    EXPECT_EQ(s.keepTemporaryFolder, patch);
    EXPECT_EQ(s.runtimeFlag, runtime);
    EXPECT_EQ(s.encrypt, encryption);
    EXPECT_EQ(s.password, encryption ? "secret" : "");
    EXPECT_EQ(project_.includeScripts.Lines(),
              includes ? std::vector<std::string>{"nowhere.vel"} : std::vector<std::string>{});
  }
}

TEST_F(ProjectLoaderTest, FileEndingInsideAGroupReadsEmptyLinesForTheRest) {
  ProjectFileBuilder builder;
  builder.patchSettings = {"Patch only"};
  WriteProject(builder, 5);
  Load();
  EXPECT_EQ(project_.settings.patchDisplayName, "Patch only");
  // A group cut short reads empty lines, not defaults. The classification is "" rather than
  // "Service Pack", and the two flags that default to true read false.
  EXPECT_EQ(project_.settings.patchClassification, "");
  EXPECT_FALSE(project_.settings.allowRemoval);
  EXPECT_FALSE(project_.settings.recordCreationTime);

  // Only the first signing line is written and the file ends there, so the certificate file reads
  // as empty.
  builder.signing = {"TRUE"};
  WriteProject(builder, 1);
  Load();
  EXPECT_TRUE(project_.settings.codeSigning);
  EXPECT_EQ(project_.settings.signingCertificateFile, "");

  // A list whose "$" is missing ends at the end of the file.
  ProjectFileBuilder unclosed;
  unclosed.mergeModules = {"a.msm", "b.msm"};
  // With 3 groups the merge-module list is the last thing in the file and has no "$", so it runs
  // to the end of the file.
  WriteProject(unclosed, 3);
  Load();
  EXPECT_EQ(project_.mergeModules.Lines(), (std::vector<std::string>{"a.msm", "b.msm"}));
}

TEST_F(ProjectLoaderTest, BadProjectFilesFailWithAClearMessage) {
  ProjectFileBuilder builder;
  builder.mainBlock[0] = "one";
  WriteProject(builder);
  EXPECT_EQ(LoadError(), "'one' is not a valid integer value");

  builder.mainBlock[0] = "";
  WriteProject(builder, 0);
  // The empty build type still has to be parsed even with no optional groups, so the message
  // quotes ''.
  EXPECT_EQ(LoadError(), "'' is not a valid integer value");

  // Numbers outside the known build types; 4 is one of them.
  for (const int type : {5, -1, 100}) {
    builder.mainBlock[0] = std::to_string(type);
    WriteProject(builder);
    // The expected text comes from the loader's own message builder, so only the number differs
    // between cases.
    EXPECT_EQ(LoadError(), InvalidProjectBuildTypeText(type));
  }
  builder.mainBlock[0] = "4";
  WriteProject(builder);
  EXPECT_EQ(LoadError(), "(loaded)");

  // Too short to reach the build type at all.
  WriteLines(folder_ / "demo.mpr", {"demo.vel", "$"});
  // The file holds only the script path and one "$". Every later line reads as empty, so the build
  // type parse fails on ''.
  EXPECT_EQ(LoadError(), "'' is not a valid integer value");

  // Each pair is a file name and a fragment the error message must contain. An empty name makes
  // the path the folder itself.
  const std::vector<std::pair<std::string, std::string>> unreadable{
      {"missing.mpr", "missing.mpr"}, {"", "It is a folder"}, {"binary.mpr", "not a text file"}};
  // The file starts with five raw bytes that include NUL characters, so it cannot be read as text.
  std::ofstream(folder_ / "binary.mpr", std::ios::binary) << std::string("MZ\0\0\x01", 5);
  for (const auto& [name, part] : unreadable) {
    LoadRequest request = Request();
    request.projectPath = folder_ / name;
    const std::string message = LoadError(request);
    EXPECT_NE(message.find(part), std::string::npos) << message;
  }
}

TEST_F(ProjectLoaderTest, ScriptPathWithoutFolderIsBesideTheProject) {
  ProjectFileBuilder builder;
  std::filesystem::create_directories(folder_ / "scripts");
  ScriptBuilder().Add("From sub").Write(folder_ / "scripts/other.vel");

  // A folder part written with backslashes is a path of its own, used unchanged.
  std::string windowsStyle = folder_ / "scripts/other.vel";
  // Backslashes are the only separators in this script path. The loader is expected to reach the
  // same file as the forward-slash path checked below.
  std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
  builder.scriptPath = windowsStyle;
  WriteProject(builder);
  Load();
  EXPECT_EQ(project_.scriptFilePath, folder_ / "scripts/other.vel");
  EXPECT_EQ(project_.scriptCommands.Lines(), std::vector<std::string>{"From sub"});

  builder.scriptPath = "absent.vel";
  WriteProject(builder);
  // A bare script name resolves beside the project, and the error for a missing script names that
  // full path.
  EXPECT_NE(LoadError().find(folder_ / "absent.vel"), std::string::npos);
}

TEST_F(ProjectLoaderTest, DamagedScriptFileFails) {
  ProjectFileBuilder builder;
  WriteProject(builder);
  // The command, key and media lists have two entries each, but the state list has only one. The
  // script counts as damaged.
  WriteLines(folder_ / "demo.vel",
             {"One", "Two", "$", "K0", "K1", "$", "K0", "K1", "$", "A", "$", "", "", "$"});
  EXPECT_NE(LoadError().find("damaged"), std::string::npos);
}

TEST_F(ProjectLoaderTest, IncludeScriptEntriesResolveBesideProjectThenInRuntimes) {
  WriteLines(folder_ / "local.vel", {});
  WriteLines(programFolder_ + "runtimes/shared.vel", {});
  WriteLines(folder_ / "both.vel", {});
  WriteLines(programFolder_ + "runtimes/both.vel", {});
  std::filesystem::create_directories(folder_ / "sub");
  WriteLines(folder_ / "sub/nested.vel", {});
  ProjectFileBuilder builder;
  builder.includeScripts = {"local.vel",   "shared.vel", "both.vel", "sub\\nested.vel",
                            "unknown.vel", "/abs/x.vel", "$"};
  WriteProject(builder);
  Load();
  // both.vel exists in both places, and the copy beside the project wins. The backslash entry maps
  // to the sub folder. unknown.vel and the absolute path match no file and stay as written.
  EXPECT_EQ(project_.includeScripts.Lines(),
            (std::vector<std::string>{folder_ / "local.vel", programFolder_ + "runtimes/shared.vel",
                                      folder_ / "both.vel", folder_ / "sub/nested.vel",
                                      "unknown.vel", "/abs/x.vel"}));
}

TEST_F(ProjectLoaderTest, MergesCommandLineValues) {
  struct Case {
    std::string projectVariables, commandLine, expected;
  };
  // Command-line entries go first, joined to the project's by a comma. When either side is empty
  // only the other remains, with no stray comma.
  const std::vector<Case> cases{
      {"A=1", "\"A=2\"", "\"A=2\",A=1"},
      {"", "\"A=2\"", "\"A=2\""},
      {"A=1", "", "A=1"},
  };
  for (const auto& c : cases) {
    ProjectFileBuilder builder;
    builder.variables = {c.projectVariables};
    WriteProject(builder);
    LoadRequest request = Request();
    request.compilerVariables = c.commandLine;
    Load(request);
    EXPECT_EQ(project_.settings.compilerVariables, c.expected);
  }

  ProjectFileBuilder builder;
  // Encryption is off in the file but has a stored password "old".
  builder.encryption = {"FALSE", "old"};
  WriteProject(builder);
  LoadRequest request = Request();
  Load(request);
  EXPECT_EQ(project_.settings.language, "English");
  EXPECT_FALSE(project_.settings.encrypt);
  request.language = "German";
  request.password = "new";
  Load(request);
  EXPECT_EQ(project_.settings.language, "German");
  EXPECT_EQ(project_.settings.password, "new");
  // A password given on the command line replaces the stored one and also turns encryption on.
  EXPECT_TRUE(project_.settings.encrypt);
}

TEST_F(ProjectLoaderTest, CommandLineVariableWinsInTheCompiledScript) {
  ProjectFileBuilder builder;
  builder.variables = {"A=1"};
  WriteProject(builder);
  ScriptBuilder().Add("Show", {"#A#"}).Write(folder_ / "demo.vel");
  LoadRequest request = Request();
  request.compilerVariables = "\"A=2\"";
  Load(request);
  // Both entries for A are present, and the first one wins in substitution. Because command-line
  // entries go first, A becomes 2.
  EXPECT_EQ(FieldValue(project_.compiledParams, "K0", 1), "2");
  // The script's own parameter list shows the compiled values, not the #A# from the file.
  EXPECT_EQ(project_.scriptParams.Lines(), (std::vector<std::string>{"K0", "2"}));
}

// Adds a helper that closes the include list with its "$".
class IncludeExpansionTest : public ProjectLoaderTest {
 protected:
  // A project whose include-script list names the given files beside it.
  void WriteProjectWithIncludes(const std::vector<std::string>& includes) {
    ProjectFileBuilder builder;
    builder.includeScripts = includes;
    builder.includeScripts.push_back("$");
    WriteProject(builder);
  }
};

TEST_F(IncludeExpansionTest, ExpandsNestedAndRepeatedIncludesInPlace) {
  // Include names match these entries ignoring letter case and without the extension, so "outer"
  // and "OUTER" both resolve to Outer.vel.
  WriteProjectWithIncludes({"Outer.vel", "inner.vel"});
  ScriptBuilder("M")
      .Add("A", {"a"})
      .Include("outer")
      .Add("B", {"b"})
      .Include("OUTER", true)
      .Write(folder_ / "demo.vel");
  ScriptBuilder("O").Add("C", {"c"}).Include("inner").Add("D", {"d"}).Write(folder_ / "Outer.vel");
  ScriptBuilder("I").Add("E", {"e"}).Write(folder_ / "inner.vel");
  Load();
  // Each include line is replaced by the commands of the file it names, recursively. The two
  // include lines of the main script therefore each become C, E, D.
  EXPECT_EQ(project_.scriptCommands.Lines(),
            (std::vector<std::string>{"A", "C", "E", "D", "B", "C", "E", "D"}));
  // Included lines keep their own keys, so O0, I0 and O2 each appear twice and the main script's
  // keys skip M1 and M3.
  EXPECT_EQ(project_.scriptKeys.Lines(),
            (std::vector<std::string>{"M0", "O0", "I0", "O2", "M2", "O0", "I0", "O2"}));
  // The included lines keep their own states, also below a commented include line.
  EXPECT_EQ(project_.scriptStates.Lines(), std::vector<std::string>(8, "A"));
  // One media entry per resulting line: 8 lines give 8 entries.
  EXPECT_EQ(project_.scriptMedia.Count(), 8);
  // Parameters are appended: the later include line's first, the nested ones a pass later.
  EXPECT_EQ(project_.scriptParams.Lines(),
            (std::vector<std::string>{"M0", "a", "M1", "outer", "M2", "b", "M3", "OUTER",  //
                                      "O0", "c", "O1", "inner", "O2", "d",                 //
                                      "O0", "c", "O1", "inner", "O2", "d",                 //
                                      "I0", "e", "I0", "e"}));
}

TEST_F(IncludeExpansionTest, NameWithoutAListEntryIsAPath) {
  WriteProjectWithIncludes({});
  std::string windowsStyle = folder_ / "parts/extra.vel";
  std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
  // Inside an include line, a name not in the include list is used as a path, with backslashes
  // accepted as separators.
  ScriptBuilder("M").Include(windowsStyle).Write(folder_ / "demo.vel");
  ScriptBuilder("X").Add("Extra").Write(folder_ / "parts/extra.vel");
  Load();
  EXPECT_EQ(project_.scriptCommands.Lines(), std::vector<std::string>{"Extra"});

  ScriptBuilder("M").Include("extra").Write(folder_ / "demo.vel");
  const std::string message = LoadError();
  // The same name, now bare, matches neither a list entry nor a file, and the error names it.
  EXPECT_NE(message.find("extra"), std::string::npos) << message;
}

TEST_F(IncludeExpansionTest, IncludeCyclesFailNamingTheInclude) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, ScriptBuilder>> files;
    std::string mustName;
  };
  const std::vector<Case> cases{
      {"direct",
       {{"demo.vel", ScriptBuilder("M").Include("loop")},
        {"loop.vel", ScriptBuilder("L").Include("loop")}},
       "\"loop\""},
      {"indirect",
       {{"demo.vel", ScriptBuilder("M").Add("X").Include("first")},
        {"first.vel", ScriptBuilder("F").Include("second")},
        {"second.vel", ScriptBuilder("S").Add("Y").Include("first")}},
       "\"first\""},
      {"main script", {{"demo.vel", ScriptBuilder("M").Include("demo")}}, "\"demo\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All four names are listed so that every include resolves. Each case rewrites demo.vel, so
    // files left over from earlier cases stay unreachable.
    WriteProjectWithIncludes({"demo.vel", "loop.vel", "first.vel", "second.vel"});
    for (const auto& [file, script] : c.files) script.Write(folder_ / file);
    const std::string message = LoadError();
    EXPECT_NE(message.find("includes itself"), std::string::npos) << message;
    // The quoted name is the include that closes the loop. In the indirect case that is first,
    // reached again from second.
    EXPECT_NE(message.find(c.mustName), std::string::npos) << message;
  }
}

TEST_F(IncludeExpansionTest, SameIncludeInSeparateBranchesIsNoCycle) {
  WriteProjectWithIncludes({"left.vel", "right.vel", "common.vel"});
  ScriptBuilder("M").Include("left").Include("right").Write(folder_ / "demo.vel");
  ScriptBuilder("L").Include("common").Write(folder_ / "left.vel");
  ScriptBuilder("R").Include("common").Write(folder_ / "right.vel");
  ScriptBuilder("C").Add("Shared").Write(folder_ / "common.vel");
  Load();
  // common is expanded once under each branch. Only a file that reappears within one chain of
  // includes counts as a cycle.
  EXPECT_EQ(project_.scriptCommands.Lines(), (std::vector<std::string>{"Shared", "Shared"}));
}

TEST_F(IncludeExpansionTest, IncludeLineWithoutParameterBlockFails) {
  WriteProjectWithIncludes({});
  WriteLines(folder_ / "demo.vel",
             {"Include Script", "$", "{lost}", "$", "{other}", "x", "$", "A", "$", "", "$"});
  const std::string message = LoadError();
  EXPECT_NE(message.find("{lost}"), std::string::npos) << message;
  // The key is the last parameter line: no include name after it.
  WriteLines(folder_ / "demo.vel",
             {"Include Script", "$", "{k}", "$", "{k}", "$", "A", "$", "", "$"});
  EXPECT_NE(LoadError().find("{k}"), std::string::npos);
}

TEST_F(ProjectLoaderTest, CompilesAtTheEndAndReleaseRestoresNames) {
  ProjectFileBuilder builder;
  // Build type 0 is expected to set BUILDMODE to CD, which the first block tests for and the
  // second does not.
  builder.mainBlock[0] = "0";  // uncompressed: BUILDMODE=CD
  WriteProject(builder);
  ScriptBuilder()
      .Add("Compiler Variable If", {"BUILDMODE", "0", "CD", "FALSE"})
      .Add("Create Folder", {"[AppData]#LANGUAGE#"})
      .Add("Compiler Variable End")
      .Add("Compiler Variable If", {"BUILDMODE", "0", "SFX", "FALSE"})
      .Add("Create Folder", {"single"})
      .Add("Compiler Variable End")
      .Write(folder_ / "demo.vel");
  Load();
  // The If and End lines become Comment, and so does the line inside the block whose condition
  // fails. Only the first Create Folder keeps its name.
  EXPECT_EQ(project_.scriptCommands.Lines(),
            (std::vector<std::string>{"Comment", "Create Folder", "Comment", "Comment", "Comment",
                                      "Comment"}));
  // #LANGUAGE# takes the project's language, and K1 is the key of the first Create Folder.
  EXPECT_EQ(FieldValue(project_.compiledParams, "K1", 1), "[AppData]English");
  // After the compile the script's parameter list is the first compiled list.
  EXPECT_EQ(project_.scriptParams.Lines(), project_.compiledParams.at(0).Lines());
  ReleaseProject(project_);
  loaded_ = false;
  EXPECT_EQ(project_.scriptCommands.Count(), 0);
  EXPECT_EQ(project_.compilePass.Counter(), 0);

  // Release writes the saved names back before it frees the lists.
  Load();
  // Calling the pass's Release directly restores the original command names without freeing the
  // lists. TearDown's counter check then confirms that this call alone brings the counter back to
  // 0.
  project_.compilePass.Release(project_.compiledParams, project_.scriptCommands);
  // Cleared so that TearDown does not release this project again.
  loaded_ = false;
  EXPECT_EQ(
      project_.scriptCommands.Lines(),
      (std::vector<std::string>{"Compiler Variable If", "Create Folder", "Compiler Variable End",
                                "Compiler Variable If", "Create Folder", "Compiler Variable End"}));
}

TEST_F(ProjectLoaderTest, UnbalancedBlocksFailTheLoad) {
  WriteProject(ProjectFileBuilder());
  ScriptBuilder().Add("Compiler Variable If", {"A", "0", "1", "FALSE"}).Write(folder_ / "demo.vel");
  // An If without a matching End fails the whole load with this message.
  EXPECT_EQ(LoadError(), "Insufficient COMPILER VARIABLE END statements");
  ScriptBuilder().Add("Compiler Variable End").Write(folder_ / "demo.vel");
  // An End with no open If fails with the opposite message.
  EXPECT_EQ(LoadError(), "Too many COMPILER VARIABLE END statements");
  // A failed compile leaves the pass ready for the next load.
  ScriptBuilder().Add("Plain").Write(folder_ / "demo.vel");
  Load();
  EXPECT_EQ(project_.scriptCommands.Lines(), std::vector<std::string>{"Plain"});
}

}  // namespace
}  // namespace ziv
