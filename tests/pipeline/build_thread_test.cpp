// The stage sequence of a build, its log lines, folder changes, errors and cancel.
#include "pipeline/build_thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pipeline/build_log.h"
#include "pipeline/build_state.h"
#include "pipeline/build_test_support.h"
#include "pipeline/main_thread_calls.h"
#include "temp_folder.h"
#include "platform/error.h"
#include "plugins/plugin_lists.h"
#include "project/process_folders.h"
#include "project/project_data.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::RecordingStages;
using testing::RunBuildThread;
using testing::TempFolder;
using testing::WriteFile;
using Lines = std::vector<std::string>;

class BuildThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.Reset();
    state_.buildLog = &log_;
    buildFolder_ = temp_.Path() + "out/Release/Single/";
    fs::create_directories(buildFolder_);
    state_.buildFolder = buildFolder_;
    state_.buildType = 1;
    project_.projectFilePath = temp_.Path() + "project/app.mpr";
    Folders().projectFolder = temp_.Path() + "project/";
    fs::create_directories(Folders().projectFolder);
  }
  void TearDown() override {
    state_.Reset();
    Folders().projectFolder.clear();
  }

  void Run(const PluginLists* plugIns = nullptr) { RunBuildThread(project_, plugIns, stages_); }

  // Cancel as the monitor does it: on the main thread.
  static void CancelFromMainThread() {
    RunOnMainThread([] { SharedBuildState().abortRequested.store(true); });
  }

  TempFolder temp_;
  BuildState& state_ = SharedBuildState();
  Lines log_;
  std::string buildFolder_;
  ProjectData project_;
  RecordingStages stages_;
};

TEST_F(BuildThreadTest, EachBuildTypeRunsItsStagesInOrder) {
  const Lines common = {"CreatePatchPool", "CompileDatabase", "SetupExecutable", "EngineLibrary",
                        "RuntimeArchive"};
  struct Case {
    int buildType;
    bool debug;
    bool signing;
    Lines tail;
  } const cases[] = {
      {0, false, false, {"Autorun"}},
      {1, false, false, {"SinglePackaging"}},
      {1, true, false, {}},  // a debug build keeps the uncompressed layout
      {2, false, true, {"SinglePackaging", "Sign"}},
      {2, true, false, {}},
      {3, false, true, {"PatchFlow", "Sign"}},
      {4, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("build type " + std::to_string(c.buildType) + (c.debug ? " debug" : ""));
    stages_ = RecordingStages();
    log_.clear();
    state_.Reset();
    state_.buildLog = &log_;
    state_.buildFolder = buildFolder_;
    state_.buildType = c.buildType;
    project_.settings.debugBuild = c.debug;
    project_.settings.codeSigning = c.signing;
    Run();

    Lines expected = common;
    if (c.buildType == 2) expected[1] = "CompileDatabase(web)";
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    expected.push_back("FreePatchPool");
    EXPECT_EQ(stages_.ran, expected);
    EXPECT_TRUE(state_.finished.load());
    EXPECT_TRUE(state_.succeeded.load());
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.front(), "Cleared output folder " + buildFolder_);
  }
}

TEST_F(BuildThreadTest, APatchBuildWorksInUpgradedPackageAndEndsInThePatchFolder) {
  const std::string patchRoot = temp_.Path() + "out/Patch/";
  fs::create_directories(patchRoot);
  WriteFile(patchRoot + "old.msp");
  state_.buildFolder = patchRoot;
  state_.buildType = 3;
  std::string folderDuringDatabase;
  stages_.hook = [&](const std::string& stage, BuildContext*) {
    if (stage == "CompileDatabase") folderDuringDatabase = SharedBuildState().buildFolder;
  };
  Run();

  EXPECT_EQ(folderDuringDatabase, patchRoot + "Upgraded Package/");
  EXPECT_TRUE(fs::is_directory(patchRoot + "Upgraded Package"));
  EXPECT_FALSE(fs::exists(patchRoot + "old.msp"));
  EXPECT_EQ(stages_.lastDatabasePath, patchRoot + "Upgraded Package/app.msi");
  EXPECT_EQ(state_.patchPackagePath, patchRoot + "app.msp");
  EXPECT_EQ(state_.buildFolder, patchRoot);
  EXPECT_EQ(log_, (Lines{"Cleared output folder " + patchRoot,
                         "Beginning processing for patch " + patchRoot + "app.msp"}));
  EXPECT_EQ(state_.phase, 2);
}

TEST_F(BuildThreadTest, TheDatabaseIsCopiedBelowDataForFolderSingleAndPatchBuilds) {
  for (const int buildType : {0, 1, 2, 3}) {
    SCOPED_TRACE("build type " + std::to_string(buildType));
    state_.Reset();
    state_.buildLog = &log_;
    state_.buildFolder = buildFolder_;
    state_.buildType = buildType;
    stages_.hook = [](const std::string& stage, BuildContext*) {
      if (stage.starts_with("CompileDatabase")) {
        const std::string& folder = SharedBuildState().buildFolder;
        fs::create_directories(folder + "data");
        WriteFile(SharedBuildState().installerDatabasePath, "msi");
      }
    };
    Run();
    const std::string databaseFolder =
        buildType == 3 ? buildFolder_ + "Upgraded Package/" : buildFolder_;
    EXPECT_TRUE(fs::exists(databaseFolder + "app.msi"));
    EXPECT_EQ(fs::exists(databaseFolder + "data/app.msi"), buildType != 2);
  }
}

TEST(InstallerDatabaseNameTest, OutputBaseNameThenProjectNameThenUntitled) {
  ProjectData project;
  project.settings.outputBaseName = "Setup";
  project.projectFilePath = "/work/app.mpr";
  EXPECT_EQ(InstallerDatabaseName(project), "Setup.msi");
  project.settings.outputBaseName.clear();
  EXPECT_EQ(InstallerDatabaseName(project), "app.msi");
  project.projectFilePath.clear();
  EXPECT_EQ(InstallerDatabaseName(project), "untitled.msi");
}

TEST_F(BuildThreadTest, ClearingTheBuildFolderNeverLeavesIt) {
  const std::string outside = temp_.Path() + "outside/";
  WriteFile(outside + "keep.txt");
  WriteFile(outside + "inner/keep.txt");
  WriteFile(buildFolder_ + "old.exe");
  WriteFile(buildFolder_ + "data/sub/file.txt");
  WriteFile(buildFolder_ + "readonly.txt");
  fs::permissions(buildFolder_ + "readonly.txt", fs::perms::owner_read);
  fs::permissions(buildFolder_ + "data/sub", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(outside, buildFolder_ + "link-to-folder");
  fs::create_symlink(outside + "keep.txt", buildFolder_ + "link-to-file");
  fs::create_directory_symlink(outside, buildFolder_ + "data/link-deeper");
  Run();

  EXPECT_TRUE(fs::is_directory(buildFolder_));
  EXPECT_TRUE(fs::is_empty(buildFolder_));
  EXPECT_TRUE(fs::exists(outside + "keep.txt"));
  EXPECT_TRUE(fs::exists(outside + "inner/keep.txt"));
  EXPECT_EQ(fs::status(outside + "keep.txt").permissions() & fs::perms::owner_write,
            fs::perms::owner_write);
  EXPECT_TRUE(state_.succeeded.load());
}

TEST_F(BuildThreadTest, AMissingBuildFolderIsCreated) {
  fs::remove_all(buildFolder_);
  Run();
  EXPECT_TRUE(fs::is_directory(buildFolder_));
  EXPECT_TRUE(state_.succeeded.load());
}

TEST_F(BuildThreadTest, AnErrorEndsTheBuildWithItsMessageAndStillFreesThePool) {
  stages_.hook = [](const std::string& stage, BuildContext*) {
    if (stage == "SetupExecutable") {
      AppendLogLine("Built installation executable");
      throw Error("Unable to write setup executable");
    }
  };
  Run();
  EXPECT_EQ(stages_.ran,
            (Lines{"CreatePatchPool", "CompileDatabase", "SetupExecutable", "FreePatchPool"}));
  EXPECT_EQ(log_, (Lines{"Cleared output folder " + buildFolder_, "Built installation executable",
                         "Error during build: Unable to write setup executable"}));
  EXPECT_TRUE(state_.finished.load());
  EXPECT_FALSE(state_.succeeded.load());
}

TEST_F(BuildThreadTest, APoolThatCannotBeCreatedIsNotFreed) {
  stages_.hook = [](const std::string& stage, BuildContext*) {
    if (stage == "CreatePatchPool") throw Error("no pool");
  };
  Run();
  EXPECT_EQ(stages_.ran, Lines{"CreatePatchPool"});
  EXPECT_EQ(log_, Lines{"Error during build: no pool"});
  EXPECT_TRUE(state_.finished.load());
}

TEST_F(BuildThreadTest, CancelBetweenStagesEndsWithAbortedByUser) {
  struct Case {
    std::string cancelIn;
    Lines ran;
    Lines log;
  };
  const std::string cleared = "Cleared output folder " + buildFolder_;
  const std::vector<Case> cases = {
      // The build's own check after preparing the folder.
      {"CreatePatchPool", {"CreatePatchPool", "FreePatchPool"},
       {cleared, "Error during build: Aborted by user"}},
      // A stage's checked log line.
      {"EngineLibrary",
       {"CreatePatchPool", "CompileDatabase", "SetupExecutable", "EngineLibrary", "FreePatchPool"},
       {cleared, "Injected default setup language", "Error during build: Aborted by user"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancelIn);
    stages_ = RecordingStages();
    log_.clear();
    state_.Reset();
    state_.buildLog = &log_;
    state_.buildFolder = buildFolder_;
    state_.buildType = 1;
    stages_.hook = [&](const std::string& stage, BuildContext*) {
      if (stage == c.cancelIn) CancelFromMainThread();
      if (stage == "EngineLibrary") LogAndCheck("Injected default setup language");
    };
    Run();
    EXPECT_EQ(stages_.ran, c.ran);
    EXPECT_EQ(log_, c.log);
    EXPECT_FALSE(state_.succeeded.load());
    EXPECT_TRUE(state_.finished.load());
  }
}

TEST_F(BuildThreadTest, MergeModulesAreMergedInOrderIntoTheirExtractionFolder) {
  project_.mergeModules = TextList{"modules/crt.msm", "/shared/Extra.Tools.msm"};
  for (const int buildType : {1, 2}) {
    SCOPED_TRACE("build type " + std::to_string(buildType));
    stages_ = RecordingStages();
    log_.clear();
    state_.Reset();
    state_.buildLog = &log_;
    state_.buildFolder = buildFolder_;
    state_.buildType = buildType;
    Run();
    const std::string extraction = buildFolder_ + (buildType == 2 ? "data/MERGEMOD/" : "data/");
    ASSERT_EQ(stages_.merges.size(), 2u);
    EXPECT_EQ(stages_.merges[0].database, buildFolder_ + "app.msi");
    EXPECT_EQ(stages_.merges[0].module, Folders().projectFolder + "modules/crt.msm");
    EXPECT_EQ(stages_.merges[0].extractionFolder, extraction);
    EXPECT_EQ(stages_.merges[1].module, "/shared/Extra.Tools.msm");
    EXPECT_EQ(log_, (Lines{"Cleared output folder " + buildFolder_,
                           "Merged Windows Installer database with module crt",
                           "Merged Windows Installer database with module Extra.Tools"}));
  }
}

TEST_F(BuildThreadTest, AModuleThatCannotBeMergedEndsTheBuild) {
  project_.mergeModules = TextList{"crt.msm"};
  stages_.mergeSucceeds = false;
  Run();
  EXPECT_EQ(log_.back(),
            "Error during build: Unable to merge Windows Installer database with module crt");
  EXPECT_EQ(stages_.ran.back(), "FreePatchPool");
  EXPECT_EQ(stages_.ran.size(), 4u);  // pool, database, merge, pool
}

TEST_F(BuildThreadTest, TheDefaultMergeFailsRatherThanDroppingTheModule) {
  project_.mergeModules = TextList{"crt.msm"};
  BuildStages defaults;
  RunBuildThread(project_, nullptr, defaults);
  EXPECT_EQ(log_.back(),
            "Error during build: Unable to merge Windows Installer database with module crt");
}

TEST_F(BuildThreadTest, UsedPlugInRuntimeFilesAreCopiedAndListedPerLine) {
  const std::string plugInFolder = temp_.Path() + "plugins/acme/";
  WriteFile(plugInFolder + "acme-run.exe", "runtime");
  PluginLists plugIns;
  plugIns.PlugInLibraries.Add(plugInFolder + "acme.so");
  plugIns.PlugInActions.Add("My Action");
  plugIns.PlugInScripts.Add("");
  plugIns.PlugInExecutes.Add("acme-run.exe");
  project_.scriptCommands = TextList{"my action", "Install Files", "MY ACTION"};
  Run(&plugIns);

  EXPECT_TRUE(fs::exists(Folders().projectFolder + "acme-run.exe"));
  EXPECT_EQ(stages_.plugInFiles,
            (Lines{plugInFolder + "acme-run.exe", plugInFolder + "acme-run.exe"}));
  EXPECT_TRUE(state_.succeeded.load());
}

TEST_F(BuildThreadTest, OnlyAnEncryptingProjectPassesItsPasswordToTheArchives) {
  const struct {
    bool encrypt;
    const char* password;
    const char* archivePassword;
  } cases[] = {{true, "secret", "secret"}, {false, "secret", ""}, {true, "", ""}};
  for (const auto& c : cases) {
    project_.settings.encrypt = c.encrypt;
    project_.settings.password = c.password;
    state_.Reset();
    state_.buildLog = &log_;
    state_.buildFolder = buildFolder_;
    Run();
    EXPECT_EQ(stages_.archivePassword, c.archivePassword);
  }
}

}  // namespace
}  // namespace ziv
