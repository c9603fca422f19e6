/*
 * Tests the command-line front end by calling RunFrontEnd with an argument list, a captured output
 * stream and options whose runMonitor callback records what it is handed and writes a two-line
 * log. Before each test, WriteProject puts a project file and a script with one conditional block
 * into a fresh folder. Each test then passes overrides or damages a file, and checks the exit
 * code, the single ERROR line and whether the monitor was reached. Errors found before the monitor
 * runs must leave monitorRan false, because the callback is the only place that sets it.
 */
#include "driver/front_end.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/build_monitor.h"
#include "platform/error.h"
#include "plugins/plugin_lists.h"
#include "project/process_folders.h"
#include "project/project_data.h"

#include "temp_folder.h"

namespace ziv {
namespace {

// A project whose settings are all given and whose script has one conditional block.
void WriteProject(const std::string& folder, const std::string& buildType = "0") {
  // The folder must exist before the ofstreams open, since an ofstream does not create missing
  // folders.
  std::filesystem::create_directories(folder);
  std::ofstream project(folder + "app.mpr");
  // The build type is the sixth line of the project file, after the script name and four "$"
  // lines. Passing "5" here makes the load-error case "unknown build type".
  project << "app.vel\n$\n$\n$\n$\n"
          << buildType << "\n3\nTRUE\n\nMaker\n#NAME# Setup\n{A}\n{B}\n"
          << "1.0\nEnglish\nTitle\nSubject\nAuthor\nComments\n{REV}\n\n\n\n\n\nFALSE\n\nFALSE\n";
  std::ofstream script(folder + "app.vel");
  // Sections are separated by "$" lines. The first section holds the If, Comment and End commands,
  // and commands[1] in the patch test is the Comment line. The third section names BUILDMODE and
  // PATCH.
  script << "Compiler Variable If\nComment\nCompiler Variable End\n$\n"
            "K1\nK2\nK3\n$\n"
            "K1\nBUILDMODE\n0\nPATCH\nFALSE\nK2\nK3\n$\n"
            "\n\n\n$\n\n\n\n$\n";
}

// exitCode is always overwritten by RunFrontEnd. settings, commands and folders keep their
// defaults unless the monitor ran, and monitorRan tells those two cases apart.
struct RunResult {
  int exitCode = -1;
  std::string output;
  bool monitorRan = false;
  TProjectStruct settings;
  std::vector<std::string> commands;
  ProcessFolders folders;
};

RunResult RunWith(const std::vector<std::string>& args, int monitorResult = kMonitorOk) {
  RunResult run;
  std::ostringstream out;
  FrontEndOptions options;
  // None of the tests that use RunWith creates this file.
  options.registryPath = ::testing::TempDir() + "ziv_front_end_no_registry.reg";
  options.programFolder = "/opt/quillmark/";
  // The callback captures run by reference, so the copies it takes are still there after
  // RunFrontEnd returns. They show the settings and script lines as the monitor received them,
  // after the command-line overrides were applied.
  options.runMonitor = [&](ProjectData& project, const PluginLists&, const ProcessFolders& folders,
                           std::vector<std::string>& log) {
    run.monitorRan = true;
    run.folders = folders;
    run.settings = project.settings;
    run.commands = project.scriptCommands.Lines();
    // Tests look for "\nBuilding Project: x\n###\n" to check that each log line is printed on a
    // line of its own.
    log = {"Building Project: x", "###"};
    // Passing kMonitorFailed lets a test check that a failed build maps to kExitBuildFailed.
    return monitorResult;
  };
  run.exitCode = RunFrontEnd(args, out, options);
  run.output = out.str();
  return run;
}

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp is also called again inside the load-error loop. The check keeps one folder per
    // fixture object, and remove_all then wipes the damage left by the previous case.
    if (root_.empty()) root_ = testing::FreshTestFolder();
    std::filesystem::remove_all(root_);
    WriteProject(root_);
  }
  std::string root_;
};

TEST_F(FrontEndTest, UsageErrorsPrintBannerUsageAndExitWith2) {
  const RunResult none = RunWith({});
  EXPECT_EQ(none.exitCode, kExitUsage);
  // rfind with position 0 returns 0 only when the output starts with the banner.
  EXPECT_EQ(none.output.rfind("\nQuillmark\nCommand Line Build Utility\n\nUsage: velbuild", 0), 0u);
  EXPECT_NE(none.output.find("\n\nERROR: Project file not found\n"), std::string::npos);
  EXPECT_FALSE(none.monitorRan);

  // An out-of-range /b on the command line is a usage error (kExitUsage). An unknown build type
  // inside the project file is a load error instead.
  const RunResult badType = RunWith({root_ + "app.mpr", "X=1", "/b=9"});
  EXPECT_EQ(badType.exitCode, kExitUsage);
  EXPECT_NE(badType.output.find("ERROR: Invalid build type"), std::string::npos);
}

TEST_F(FrontEndTest, OverridesReachTheMonitorAndTheLogIsPrinted) {
  const RunResult run =
      RunWith({root_ + "app.mpr", "/o=" + root_ + "out", "/b=2", "/r", "NAME=Demo"});
  ASSERT_EQ(run.exitCode, kExitSucceeded) << run.output;
  EXPECT_TRUE(run.monitorRan);
  EXPECT_FALSE(run.settings.useDefaultBuildFolder);
  // The front end adds a trailing slash to the /o folder.
  EXPECT_EQ(run.settings.customBuildFolder, root_ + "out/");
  EXPECT_EQ(run.settings.buildType, 2);
  // /r replaces the project's "{REV}" with a newly made 38-character revision code.
  EXPECT_EQ(run.settings.revisionCode.size(), 38u);
  EXPECT_NE(run.settings.revisionCode, "{REV}");
  // Each compiler variable from the command line is wrapped in double quotes; several are joined
  // with commas, as the patch test shows.
  EXPECT_EQ(run.settings.compilerVariables, "\"NAME=Demo\"");
  EXPECT_NE(run.output.find("\nBuilding Project: x\n###\n"), std::string::npos);

  // With no overrides, the project's own values pass through unchanged: default build folder,
  // "{REV}", and build type 0 from WriteProject's default.
  const RunResult plain = RunWith({root_ + "app.mpr"});
  EXPECT_TRUE(plain.settings.useDefaultBuildFolder);
  EXPECT_EQ(plain.settings.revisionCode, "{REV}");
  EXPECT_EQ(plain.settings.buildType, 0);
}

TEST_F(FrontEndTest, PatchBuildTypeAddsBuildModeVariableBeforeCompiling) {
  // The block is kept only when BUILDMODE reads PATCH, which /b=3 forces.
  const RunResult patch = RunWith({root_ + "app.mpr", "/b=3", "A=1"});
  ASSERT_EQ(patch.exitCode, kExitSucceeded) << patch.output;
  // BUILDMODE=PATCH comes after the user's variables, and it is added only because /b=3 was given.
  EXPECT_EQ(patch.settings.compilerVariables, "\"A=1\",\"BUILDMODE=PATCH\"");
  EXPECT_EQ(patch.commands[1], "Comment");  // a Comment line kept as it is
  const RunResult single = RunWith({root_ + "app.mpr", "/b=1"});
  EXPECT_EQ(single.settings.buildType, 1);
}

TEST_F(FrontEndTest, FailedBuildExitsWith1AfterPrintingTheLog) {
  const RunResult run = RunWith({root_ + "app.mpr"}, kMonitorFailed);
  EXPECT_EQ(run.exitCode, kExitBuildFailed);
  EXPECT_NE(run.output.find("###"), std::string::npos);
}

TEST_F(FrontEndTest, LoadErrorsPrintOneErrorLineAndExitWith3) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> damage;
  };
  const Case cases[] = {
      {"missing script", [](const std::string& f) { std::filesystem::remove(f + "app.vel"); }},
      {"unknown build type", [](const std::string& f) { WriteProject(f, "5"); }},
      {"bad build type",
       [](const std::string& f) {
         // The project file stops right after the build-type line, which holds text instead of a
         // number.
         std::ofstream(f + "app.mpr") << "app.vel\n$\n$\n$\n$\nnot-a-number\n";
       }},
      {"binary project",
       [](const std::string& f) { std::ofstream(f + "app.mpr") << std::string("MZ\0\1", 4); }},
      {"unbalanced blocks",
       [](const std::string& f) {
         // The script has an If with no matching End.
         std::ofstream(f + "app.vel")
             << "Compiler Variable If\n$\nK1\n$\nK1\nA\n0\nB\nFALSE\n$\n\n$\n\n$\n";
       }},
  };
  // Each case starts from an intact project, because the previous case damaged the shared folder.
  for (const Case& c : cases) {
    SetUp();
    c.damage(root_);
    const RunResult run = RunWith({root_ + "app.mpr"});
    EXPECT_EQ(run.exitCode, kExitLoadError) << c.name;
    EXPECT_FALSE(run.monitorRan) << c.name;
    const auto errorAt = run.output.find("ERROR: ");
    ASSERT_NE(errorAt, std::string::npos) << c.name;
    // The first newline after "ERROR: " must be the last character, so the error message is a
    // single line that ends the output.
    EXPECT_EQ(run.output.find('\n', errorAt), run.output.size() - 1) << c.name;  // one last line
  }
}

TEST_F(FrontEndTest, TheMonitorGetsTheProgramAndTheProjectFolder) {
  WriteProject(root_);
  const RunResult run = RunWith({root_ + "app.mpr"});
  ASSERT_TRUE(run.monitorRan);
  EXPECT_EQ(run.folders.programFolder, "/opt/quillmark/");
  EXPECT_EQ(run.folders.projectFolder, root_);
  EXPECT_FALSE(run.folders.currentFolder.empty());
}

// Errors raised after the project has loaded map to kExitBuildFailed (1), not kExitLoadError (3).
TEST_F(FrontEndTest, FailuresAfterTheLoadAreBuildFailuresNotLoadErrors) {
  WriteProject(root_);
  const struct {
    const char* name;
    bool damagedRegistry;
  } cases[] = {{"plug-in lists", true}, {"monitor", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    FrontEndOptions options;
    // damaged.reg is written on every pass, but only the plug-in-list case points the options at
    // it; the monitor case uses none.reg, which no test writes.
    options.registryPath = root_ + (c.damagedRegistry ? "damaged.reg" : "none.reg");
    std::ofstream(root_ + "damaged.reg") << "not a registry export\n";
    options.runMonitor = [](ProjectData&, const PluginLists&, const ProcessFolders&,
                            std::vector<std::string>&) -> int {
      // The Error's message must show up after "ERROR: " in the output.
      throw Error("monitor could not start");
    };
    EXPECT_EQ(RunFrontEnd({root_ + "app.mpr"}, out, options), kExitBuildFailed);
    const std::string output = out.str();
    const auto errorAt = output.find("ERROR: ");
    ASSERT_NE(errorAt, std::string::npos) << output;
    EXPECT_NE(output.find(c.damagedRegistry ? "is not a registry file" : "monitor could not start",
                          errorAt),
              std::string::npos)
        << output;
  }
}

// A folder that carries the project file's name is reported as not found, with a usage exit code.
TEST_F(FrontEndTest, ProjectFileThatIsAFolderIsNotFound) {
  std::filesystem::create_directories(root_ + "folder.mpr");
  const RunResult run = RunWith({root_ + "folder.mpr"});
  EXPECT_EQ(run.exitCode, kExitUsage);
  EXPECT_NE(run.output.find("ERROR: Project file not found"), std::string::npos);
}

}  // namespace
}  // namespace ziv
