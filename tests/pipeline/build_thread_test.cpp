// The stage sequence of a build, its log lines, folder changes, errors and cancel.
#include "pipeline/build_thread.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/build_log.h"
#include "pipeline/build_sequence.h"
#include "pipeline/build_session.h"
#include "pipeline/build_test_support.h"
#include "platform/error.h"
#include "plugins/plugin_lists.h"
#include "project/project_data.h"
#include "run_program.h"
#include "program_folder.h"
#include "temp_folder.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::RecordingStages;
using testing::RunBuildThread;
using testing::RunProgram;
using testing::TempFolder;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// Each line is followed by a newline, so a failed success check prints the whole build log one
// line per row; an empty log gives an empty string.
std::string Joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Every test gets its own temporary folder holding out/Release/Single/ as the build folder and
// project/ as the project folder; tests are skipped when the kit under ZIV_PROGRAM_DIR has not
// been built.
class BuildThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The trailing slash matters: expected log lines and paths append names straight onto
    // buildFolder_, as in "Cleared output folder " + buildFolder_ or buildFolder_ + "app.msi".
    buildFolder_ = temp_.Path() + "out/Release/Single/";
    fs::create_directories(buildFolder_);
    project_.projectFilePath = temp_.Path() + "project/app.mpr";
    testing::GiveValidProduct(project_.settings);
    // Relative merge-module and include-script paths are resolved against this folder, and plug-in
    // run-time files are copied into it.
    folders_.projectFolder = temp_.Path() + "project/";
    // The setup is assembled from the kit; the build only reads the program folder.
    if (!testing::KitBuilt()) GTEST_SKIP() << "kit not built";
    folders_.programFolder = std::string(ZIV_PROGRAM_DIR) + "/";
    fs::create_directories(folders_.projectFolder);
  }

  // A new session for one build of the type, into the build folder, as the monitor
  // leaves it before the thread starts.
  BuildSession& NewSession(BuildType buildType = BuildType::kSingleExe) {
    // The log and the recording stages are reset here, so each pass of a looping test starts with
    // no lines, no recorded stages, no hook and mergeSucceeds back at true.
    log_.clear();
    stages_ = RecordingStages();
    // Assigning a new session destroys the previous one, so a reference returned by an earlier
    // NewSession or Run must not be used after the next call.
    session_ = std::make_unique<BuildSession>(project_, plugIns_, folders_);
    // The session writes into log_ through this pointer; log_ is declared before session_, so it
    // is destroyed after the session that points at it.
    session_->state.buildLog = &log_;
    session_->buildType = buildType;
    // Tests that need another folder, such as the patch root or the whole Release folder,
    // overwrite this after the call.
    session_->deliverables.buildFolder = buildFolder_;
    return *session_;
  }

  BuildSession& Run(BuildType buildType = BuildType::kSingleExe) {
    BuildSession& session = NewSession(buildType);
    RunBuildThread(session, stages_);
    return session;
  }

  // Declared first so it is destroyed last, after the session and everything else that refers to
  // paths inside it.
  TempFolder temp_;
  Lines log_;
  std::string buildFolder_;
  ProjectData project_;
  PluginLists plugIns_;
  ProcessFolders folders_;
  RecordingStages stages_;
  std::unique_ptr<BuildSession> session_;
};

// With recording stages every type runs the same two stages; only the web build passes webBuild =
// true, which adds "(web)" to the recorded name.
TEST_F(BuildThreadTest, EachBuildTypeRunsItsStagesInOrder) {
  for (const BuildType type : {BuildType::kFolderLayout, BuildType::kSingleExe, BuildType::kWebExe,
                               BuildType::kPatch, BuildType::kUnnamed}) {
    SCOPED_TRACE("build type " + std::to_string(static_cast<int>(type)));
    NewSession(type);
    // The module is set after NewSession, so the expected MergeModule stage shows the session
    // reading project_ as it is when the build runs.
    project_.mergeModules = TextList{"crt.msm"};
    RunBuildThread(*session_, stages_);

    const Lines expected = type == BuildType::kWebExe ? Lines{"CompileDatabase(web)", "MergeModule"}
                                                      : Lines{"CompileDatabase", "MergeModule"};
    EXPECT_EQ(stages_.ran, expected);
    EXPECT_TRUE(session_->state.finished.load());
    ASSERT_FALSE(log_.empty());
    // A patch needs an earlier release to compare with; without one the build ends on that error
    // after both stages have run.
    if (type == BuildType::kPatch) {
      // The project names no earlier release to patch.
      EXPECT_FALSE(session_->state.succeeded.load());
      EXPECT_EQ(log_.back(),
                "Error during build: No compatible base packages found for upgrade package");
    } else {
      EXPECT_TRUE(session_->state.succeeded.load()) << Joined(log_);
    }
    // In every type the clear step is the first thing logged, before any stage.
    EXPECT_EQ(log_.front(), "Cleared output folder " + buildFolder_);
  }
}

// The session's build folder is the patch root, but the database stage works one level down in
// "Upgraded Package/", and the folder is set back to the root once the build ends.
TEST_F(BuildThreadTest, APatchBuildWorksInUpgradedPackageAndEndsInThePatchFolder) {
  const std::string patchRoot = temp_.Path() + "out/Patch/";
  fs::create_directories(patchRoot);
  WriteFile(patchRoot + "old.msp");
  BuildSession& session = NewSession(BuildType::kPatch);
  session.deliverables.buildFolder = patchRoot;
  RunBuildThread(session, stages_);

  EXPECT_EQ(stages_.buildFolderDuringDatabase, patchRoot + "Upgraded Package/");
  EXPECT_TRUE(fs::is_directory(patchRoot + "Upgraded Package"));
  // old.msp was in the patch root before the build, so its absence shows that the root itself was
  // cleared.
  EXPECT_FALSE(fs::exists(patchRoot + "old.msp"));
  EXPECT_EQ(stages_.lastDatabasePath, patchRoot + "Upgraded Package/app.msi");
  EXPECT_EQ(session.deliverables.patchPackagePath, patchRoot + "app.msp");
  EXPECT_EQ(session.deliverables.buildFolder, patchRoot);
  EXPECT_EQ(log_,
            (Lines{"Cleared output folder " + patchRoot, "Built installation executable",
                   "Injected default setup language", "Injected runtime files",
                   "Beginning processing for patch " + patchRoot + "app.msp",
                   "Error during build: No compatible base packages found for upgrade package"}));
  EXPECT_EQ(session.state.phase, 2);
}

// Every type but the web build gets a second copy of the database under data/; for a patch, data/
// sits inside "Upgraded Package/".
TEST_F(BuildThreadTest, TheDatabaseIsCopiedBelowDataForFolderSingleAndPatchBuilds) {
  // A debug build keeps the folder as the stages left it, instead of packing it away.
  project_.settings.debugBuild = true;
  for (const BuildType type :
       {BuildType::kFolderLayout, BuildType::kSingleExe, BuildType::kWebExe, BuildType::kPatch}) {
    SCOPED_TRACE("build type " + std::to_string(static_cast<int>(type)));
    NewSession(type);
    // The hook runs after the recording stage has written the database, so it overwrites it with
    // "msi" and makes the data/ folder that the copy goes into.
    stages_.hook = [](const std::string& stage, BuildSession& session) {
      if (stage.starts_with("CompileDatabase")) {
        fs::create_directories(session.deliverables.buildFolder + "data");
        WriteFile(session.deliverables.installerDatabasePath, "msi");
      }
    };
    RunBuildThread(*session_, stages_);
    const std::string databaseFolder =
        type == BuildType::kPatch ? buildFolder_ + "Upgraded Package/" : buildFolder_;
    EXPECT_TRUE(fs::exists(databaseFolder + "app.msi"));
    // EXPECT_EQ compares two bools: the copy exists exactly when the type is not a web build.
    EXPECT_EQ(fs::exists(databaseFolder + "data/app.msi"), type != BuildType::kWebExe);
  }
}

// The copy target data/app.msi is a symbolic link to /dev/full, so every write through it fails
// with "No space left on device".
TEST_F(BuildThreadTest, ADatabaseCopyCutShortByAFullDiskEndsTheBuildWithTheReason) {
  // Every write to /dev/full fails as on a full disk.
  fs::create_directories(buildFolder_ + "data");
  NewSession(BuildType::kFolderLayout);
  stages_.hook = [this](const std::string& stage, BuildSession&) {
    if (stage != "CompileDatabase") return;
    // The clear step empties the build folder before this stage runs, so the data/ folder made
    // before NewSession is gone and has to be made again.
    fs::create_directories(buildFolder_ + "data");
    fs::create_symlink("/dev/full", buildFolder_ + "data/app.msi");
  };
  RunBuildThread(*session_, stages_);
  EXPECT_FALSE(session_->state.succeeded.load());
  ASSERT_GE(log_.size(), 2u);
  // The OS reason is logged on its own line first, and the build error that names the target
  // follows as the last line.
  EXPECT_EQ(log_[log_.size() - 2],
            "Cannot write \"" + buildFolder_ + "data/app.msi\". No space left on device");
  EXPECT_EQ(log_.back(),
            "Error during build: Unable to copy file to " + buildFolder_ + "data/app.msi");
  // fs::exists follows the link to /dev/full, which exists, so false here means the link entry
  // itself was removed.
  EXPECT_FALSE(fs::exists(buildFolder_ + "data/app.msi"));  // no partial copy is left
}

// The name is outputBaseName + ".msi" when set, otherwise the project file's stem ("/work/app.mpr"
// gives "app.msi"), otherwise "untitled.msi".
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

// The build folder holds a read-only file, a folder without write permission and links to files
// and folders outside it; the clear step must remove all of them without touching anything reached
// through a link.
TEST_F(BuildThreadTest, ClearingTheBuildFolderNeverLeavesIt) {
  const std::string outside = temp_.Path() + "outside/";
  WriteFile(outside + "keep.txt");
  WriteFile(outside + "inner/keep.txt");
  WriteFile(buildFolder_ + "old.exe");
  WriteFile(buildFolder_ + "data/sub/file.txt");
  WriteFile(buildFolder_ + "readonly.txt");
  fs::permissions(buildFolder_ + "readonly.txt", fs::perms::owner_read);
  // data/sub keeps only read and execute, so file.txt in it can only be removed once the clear
  // step has given the folder write permission back.
  fs::permissions(buildFolder_ + "data/sub", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(outside, buildFolder_ + "link-to-folder");
  fs::create_symlink(outside + "keep.txt", buildFolder_ + "link-to-file");
  fs::create_directory_symlink(outside, buildFolder_ + "data/link-deeper");
  Lines leftInStage;
  NewSession();
  stages_.hook = [&](const std::string& stage, BuildSession&) {
    if (stage != "CompileDatabase") return;
    // The listing is taken while the database stage runs, after the clear step and after the stage
    // has written app.msi.
    for (const auto& entry : fs::recursive_directory_iterator(buildFolder_)) {
      leftInStage.push_back(entry.path().string());
    }
  };
  RunBuildThread(*session_, stages_);
  const BuildSession& session = *session_;

  // By the time the database is compiled, only its own file is there.
  EXPECT_EQ(leftInStage, Lines{buildFolder_ + "app.msi"});
  EXPECT_TRUE(fs::is_directory(buildFolder_));
  // Nothing that was there before is left; only the new single-file executable is.
  Lines left;
  for (const auto& entry : fs::directory_iterator(buildFolder_)) {
    left.push_back(entry.path().filename().string());
  }
  // A non-debug single-exe build packs the folder away, so of all entries only the new executable
  // remains.
  EXPECT_EQ(left, Lines{"app.exe"});
  EXPECT_TRUE(fs::exists(outside + "keep.txt"));
  EXPECT_TRUE(fs::exists(outside + "inner/keep.txt"));
  // The outside file must still be writable for its owner, so the clear step did not change
  // permissions through link-to-file.
  EXPECT_EQ(fs::status(outside + "keep.txt").permissions() & fs::perms::owner_write,
            fs::perms::owner_write);
  EXPECT_TRUE(session.state.succeeded.load()) << Joined(log_);
}

// Each case places a source the build reads inside the folder that would be cleared; the build has
// to refuse before deleting anything and name the source as the project spells it.
TEST_F(BuildThreadTest, ABuildFolderThatHoldsWhatTheBuildReadsIsNotCleared) {
  // Build type 4 clears the whole Release folder; the others their own sub-folder.
  const std::string release = temp_.Path() + "out/Release/";
  struct Case {
    std::string name;
    BuildType type;
    std::function<void()> place;  // puts a source below the folder that would be cleared
    std::string source;           // as the message names it
  };
  const std::string payload = release + "Payload/";
  const std::vector<Case> cases = {
      {"payload below Release, cleared whole by type 4", BuildType::kUnnamed,
       [&] {
         project_.scriptCommands = TextList{"Install Files"};
         project_.scriptKeys = TextList{"K1"};
         project_.compiledParams = {TextList{"K1", payload + "*.*", "TRUE", "$INSTALLDIR$"}};
       },
       payload},
      {"script inside the build folder", BuildType::kSingleExe,
       [&] { project_.scriptFilePath = buildFolder_ + "app.vel"; }, buildFolder_ + "app.vel"},
      {"merge module inside the build folder", BuildType::kSingleExe,
       [&] { project_.mergeModules = TextList{buildFolder_ + "crt.msm"}; },
       buildFolder_ + "crt.msm"},
      {"include script reached through a link", BuildType::kSingleExe,
       [&] {
         fs::create_directory_symlink(buildFolder_, temp_.Path() + "project/linked");
         project_.includeScripts = TextList{"linked/common.vel"};
       },
       folders_.projectFolder + "linked/common.vel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project is rebuilt from scratch each pass so that sources from an earlier case do not
    // reach the next one; this also clears the product settings, which are given again.
    project_ = ProjectData();
    project_.projectFilePath = temp_.Path() + "project/app.mpr";
    testing::GiveValidProduct(project_.settings);
    // These files are written again every pass, and the checks after the run show that the refused
    // build left their contents unchanged.
    WriteFile(payload + "readme.txt", "the author's only copy");
    WriteFile(buildFolder_ + "app.vel", "script");
    WriteFile(buildFolder_ + "common.vel", "include");
    c.place();
    // kUnnamed clears the whole Release folder, which holds Payload/, so that case points the
    // session at Release.
    const std::string folder = c.type == BuildType::kUnnamed ? release : buildFolder_;
    BuildSession& session = NewSession(c.type);
    session.deliverables.buildFolder = folder;
    RunBuildThread(session, stages_);
    EXPECT_TRUE(stages_.ran.empty());
    // The refusal is the only log line: not even "Cleared output folder" appears.
    EXPECT_EQ(log_, Lines{"Error during build: The build folder " + folder + " holds " + c.source +
                          ", which the build reads; nothing was deleted. Choose a build folder "
                          "outside the project's files and sources"});
    EXPECT_EQ(ReadFile(payload + "readme.txt"), "the author's only copy");
    EXPECT_EQ(ReadFile(buildFolder_ + "app.vel"), "script");
    // Removes only the link made by the include-script case, not the build folder it points to;
    // when no link exists, nothing is removed.
    fs::remove(temp_.Path() + "project/linked");
  }
}

TEST_F(BuildThreadTest, AnEntryTheClearStepCannotRemoveEndsTheBuildNamingIt) {
  const std::string stuck = buildFolder_ + "data/stuck.txt";
  WriteFile(stuck);
  WriteFile(buildFolder_ + "old.exe");
  // Root may remove anything it can write, so the file is made immutable instead.
  const bool immutable = geteuid() == 0;
  if (immutable) {
    if (RunProgram({"chattr", "+i", stuck}).exitCode != 0) GTEST_SKIP() << "no chattr here";
  } else {
    fs::permissions(buildFolder_ + "data", fs::perms::owner_read | fs::perms::owner_exec);
  }
  // The destructor undoes the block when the test body ends, even after an ASSERT returns early,
  // so the temporary folder can be deleted afterwards.
  struct Restore {
    std::function<void()> undo;
    ~Restore() { undo(); }
  } restore{[&] {
    if (immutable) {
      RunProgram({"chattr", "-i", stuck});
    } else {
      fs::permissions(buildFolder_ + "data", fs::perms::owner_all);
    }
  }};
  const BuildSession& session = Run();
  EXPECT_TRUE(stages_.ran.empty());
  ASSERT_EQ(log_.size(), 1u);
  // rfind(prefix, 0) == 0 checks only the beginning of the line, because the OS reason that
  // follows differs between permission and immutability failures.
  EXPECT_EQ(log_[0].rfind("Error during build: Unable to clear output folder " + buildFolder_ +
                              ": \"" + stuck + "\" could not be removed. ",
                          0),
            0u)
      << log_[0];
  EXPECT_FALSE(session.state.succeeded.load());
}

// The product check runs before the clear step, so the earlier app.exe keeps its contents and no
// stage runs.
TEST_F(BuildThreadTest, AProductWindowsInstallerWouldRefuseIsNotBuiltAndNothingIsCleared) {
  WriteFile(buildFolder_ + "app.exe", "the last good build");
  project_.settings.productValueA.clear();
  const BuildSession& session = Run();
  EXPECT_TRUE(stages_.ran.empty());
  EXPECT_EQ(log_, Lines{"Error during build: The project's product code \"\" is not a GUID in "
                        "braces with upper-case digits"});
  EXPECT_EQ(ReadFile(buildFolder_ + "app.exe"), "the last good build");
  EXPECT_FALSE(session.state.succeeded.load());
}

TEST_F(BuildThreadTest, AMissingBuildFolderIsCreated) {
  fs::remove_all(buildFolder_);
  const BuildSession& session = Run();
  EXPECT_TRUE(fs::is_directory(buildFolder_));
  EXPECT_TRUE(session.state.succeeded.load()) << Joined(log_);
}

// Lines logged before the throw stay in the log, the thrown message becomes the last line, and
// MergeModule never runs although a module is listed.
TEST_F(BuildThreadTest, AnErrorEndsTheBuildWithItsMessage) {
  project_.mergeModules = TextList{"crt.msm"};
  BuildSession& session = NewSession();
  stages_.hook = [](const std::string& stage, BuildSession& inStage) {
    if (stage == "CompileDatabase") {
      AppendLogLine(inStage, "Created Windows Installer database");
      throw Error("Unable to commit MSI database");
    }
  };
  RunBuildThread(session, stages_);
  EXPECT_EQ(stages_.ran, Lines{"CompileDatabase"});  // nothing runs after the failure
  EXPECT_EQ(log_,
            (Lines{"Cleared output folder " + buildFolder_, "Created Windows Installer database",
                   "Error during build: Unable to commit MSI database"}));
  EXPECT_TRUE(session.state.finished.load());
  EXPECT_FALSE(session.state.succeeded.load());
}

TEST_F(BuildThreadTest, AnythingThrownStillEndsTheBuild) {
  BuildSession& session = NewSession();
  // An int is thrown, not an Error, so no message can be taken from it and the build logs "Unknown
  // error".
  stages_.hook = [](const std::string&, BuildSession&) { throw 42; };
  RunBuildThread(session, stages_);
  EXPECT_EQ(log_.back(), "Error during build: Unknown error");
  EXPECT_TRUE(session.state.finished.load());
  EXPECT_FALSE(session.state.succeeded.load());
}

// In each case the abort flag is set on the main thread during one stage, and the build stops at
// the next check: the checked log line in CompileDatabase, or the check after a merged module.
TEST_F(BuildThreadTest, CancelBetweenStagesEndsWithAbortedByUser) {
  struct Case {
    std::string cancelIn;
    Lines ran;
    Lines log;
  };
  project_.mergeModules = TextList{"a.msm", "b.msm"};
  const std::string cleared = "Cleared output folder " + buildFolder_;
  const std::vector<Case> cases = {
      // A stage's checked log line.
      {"CompileDatabase",
       {"CompileDatabase"},
       {cleared, "Created Windows Installer database", "Error during build: Aborted by user"}},
      // The check after each merged module.
      {"MergeModule",
       {"CompileDatabase", "MergeModule"},
       {cleared, "Created Windows Installer database",
        "Merged Windows Installer database with module a", "Error during build: Aborted by user"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancelIn);
    BuildSession& session = NewSession();
    stages_.hook = [&](const std::string& stage, BuildSession& inStage) {
      // Cancel as the monitor does it: on the main thread.
      if (stage == c.cancelIn) {
        // mainThread.Run asks the main thread that RunBuildThread is serving to set the abort
        // flag.
        inStage.mainThread.Run([&inStage] { inStage.state.abortRequested.store(true); });
      }
      // The hook cancels before LogAndCheck, so in the CompileDatabase case the line is still
      // logged and the check that follows ends the build; in the MergeModule case the flag is not
      // yet set here.
      if (stage == "CompileDatabase") LogAndCheck(inStage, "Created Windows Installer database");
    };
    RunBuildThread(session, stages_);
    EXPECT_EQ(stages_.ran, c.ran);
    EXPECT_EQ(log_, c.log);
    EXPECT_FALSE(session.state.succeeded.load());
    EXPECT_TRUE(session.state.finished.load());
  }
}

// The abort flag is already set when the thread starts, yet the folder is still cleared; the build
// stops before the first stage.
TEST_F(BuildThreadTest, ACancelBeforeTheFirstStageStopsAfterPreparingTheFolder) {
  BuildSession& session = NewSession();
  session.state.abortRequested.store(true);
  RunBuildThread(session, stages_);
  EXPECT_TRUE(stages_.ran.empty());
  EXPECT_EQ(log_, (Lines{"Cleared output folder " + buildFolder_,
                         "Error during build: Aborted by user"}));
}

// "modules/crt.msm" is resolved against the project folder and the absolute path is used as given;
// modules are logged by file stem, so "Extra.Tools.msm" keeps its inner dot.
TEST_F(BuildThreadTest, MergeModulesAreMergedInOrderIntoTheirExtractionFolder) {
  project_.mergeModules = TextList{"modules/crt.msm", "/shared/Extra.Tools.msm"};
  for (const BuildType type : {BuildType::kSingleExe, BuildType::kWebExe}) {
    SCOPED_TRACE("build type " + std::to_string(static_cast<int>(type)));
    Run(type);
    const std::string extraction =
        buildFolder_ + (type == BuildType::kWebExe ? "data/MERGEMOD/" : "data/");
    ASSERT_EQ(stages_.merges.size(), 2u);
    EXPECT_EQ(stages_.merges[0].database, buildFolder_ + "app.msi");
    EXPECT_EQ(stages_.merges[0].module, folders_.projectFolder + "modules/crt.msm");
    EXPECT_EQ(stages_.merges[0].extractionFolder, extraction);
    EXPECT_EQ(stages_.merges[1].module, "/shared/Extra.Tools.msm");
    ASSERT_GE(log_.size(), 3u);
    EXPECT_EQ(Lines(log_.begin(), log_.begin() + 3),
              (Lines{"Cleared output folder " + buildFolder_,
                     "Merged Windows Installer database with module crt",
                     "Merged Windows Installer database with module Extra.Tools"}));
  }
}

// When the first merge fails the build ends there, so other.msm is never tried.
TEST_F(BuildThreadTest, AModuleThatCannotBeMergedEndsTheBuild) {
  project_.mergeModules = TextList{"crt.msm", "other.msm"};
  BuildSession& session = NewSession();
  stages_.mergeSucceeds = false;
  RunBuildThread(session, stages_);
  EXPECT_EQ(log_.back(),
            "Error during build: Unable to merge Windows Installer database with module crt");
  EXPECT_EQ(stages_.ran, (Lines{"CompileDatabase", "MergeModule"}));
}

// The build's own merge stage behind the recording database stage.
class RealMergeStages : public RecordingStages {
 public:
  // Only the merge is the build's own: the database stage still records its run and writes its
  // database file.
  bool MergeModule(BuildSession& session, const std::string& modulePath,
                   const std::string& extractionFolder) override {
    return DefaultStages().MergeModule(session, modulePath, extractionFolder);
  }
};

TEST_F(BuildThreadTest, AModuleThatCannotBeMergedIsNotDroppedAndTheLogSaysWhy) {
  project_.mergeModules = TextList{"/modules/crt.msm"};
  BuildSession& session = NewSession();
  RealMergeStages stages;
  RunBuildThread(session, stages);
  ASSERT_GE(log_.size(), 2u);
  // The merge logs why the module could not be opened on the line before the build error.
  EXPECT_EQ(log_[log_.size() - 2].rfind("cannot open /modules/crt.msm", 0), 0u)
      << log_[log_.size() - 2];
  EXPECT_EQ(log_.back(),
            "Error during build: Unable to merge Windows Installer database with module crt");
  EXPECT_FALSE(session.state.succeeded.load());
}

// Script commands match plug-in actions without regard to case, so "my action" and "MY ACTION"
// each add the run-time file once, while "Install Files" adds nothing.
TEST_F(BuildThreadTest, UsedPlugInRuntimeFilesAreCopiedAndListedPerLine) {
  const std::string plugInFolder = temp_.Path() + "plugins/acme/";
  WriteFile(plugInFolder + "acme-run.exe", "runtime");
  plugIns_.PlugInLibraries.Add(plugInFolder + "acme.so");
  plugIns_.PlugInActions.Add("My Action");
  plugIns_.PlugInScripts.Add("");
  plugIns_.PlugInExecutes.Add("acme-run.exe");
  project_.scriptCommands = TextList{"my action", "Install Files", "MY ACTION"};
  project_.scriptKeys = TextList{"1", "2", "3"};
  project_.scriptStates = TextList{"", "", ""};
  project_.scriptMedia = TextList{"", "", ""};
  const BuildSession& session = Run();

  EXPECT_TRUE(fs::exists(folders_.projectFolder + "acme-run.exe"));
  EXPECT_EQ(session.plugInRuntimeFiles,
            (Lines{plugInFolder + "acme-run.exe", plugInFolder + "acme-run.exe"}));
  EXPECT_TRUE(session.state.succeeded.load()) << Joined(log_);
}

// An empty run-time name packs nothing, even though another file sits beside the library.
TEST_F(BuildThreadTest, APlugInWithoutRunTimeFileHasNothingPacked) {
  const std::string plugInFolder = temp_.Path() + "plugins/bare/";
  WriteFile(plugInFolder + "other.txt", "not a run-time file");
  plugIns_.PlugInLibraries.Add(plugInFolder + "bare.so");
  plugIns_.PlugInActions.Add("Bare Action");
  plugIns_.PlugInScripts.Add("");
  plugIns_.PlugInExecutes.Add("");
  project_.scriptCommands = TextList{"bare action"};
  project_.scriptKeys = TextList{"1"};
  project_.scriptStates = TextList{""};
  project_.scriptMedia = TextList{""};
  const BuildSession& session = Run();
  EXPECT_TRUE(session.plugInRuntimeFiles.empty());
  EXPECT_TRUE(session.state.succeeded.load()) << Joined(log_);
}

// Names with ".." parts, backslashes or an absolute path are refused before any stage runs, and
// nothing is copied into the project folder.
TEST_F(BuildThreadTest, APlugInRunTimeFileOutsideItsLibraryFolderIsRefused) {
  const std::string plugInFolder = temp_.Path() + "plugins/acme/";
  WriteFile(temp_.Path() + "secret.txt", "not for the deliverable");
  plugIns_.PlugInLibraries.Add(plugInFolder + "acme.so");
  plugIns_.PlugInActions.Add("My Action");
  plugIns_.PlugInScripts.Add("");
  plugIns_.PlugInExecutes.Add("");
  project_.scriptCommands = TextList{"my action"};
  for (const std::string name : {"../../secret.txt", "..\\..\\secret.txt", "/etc/passwd", ".."}) {
    SCOPED_TRACE(name);
    // plugIns_ is not reset by NewSession, so only the run-time name changes from one pass to the
    // next.
    plugIns_.PlugInExecutes.At(0) = name;
    const BuildSession& session = Run();
    EXPECT_FALSE(session.state.succeeded.load());
    EXPECT_EQ(log_.back(), "Error during build: The plug-in " + plugInFolder +
                               "acme.so names its "
                               "run-time file \"" +
                               name + "\", which is not a file name beside its library");
    EXPECT_FALSE(fs::exists(folders_.projectFolder + "secret.txt"));
    EXPECT_FALSE(fs::exists(folders_.projectFolder + "passwd"));
    EXPECT_TRUE(stages_.ran.empty());
  }
}

// The password reaches archivePassword only when encrypt is set; an encrypting project with an
// empty password still gives an empty one.
TEST_F(BuildThreadTest, OnlyAnEncryptingProjectPassesItsPasswordToTheArchives) {
  const struct {
    bool encrypt;
    const char* password;
    const char* archivePassword;
  } cases[] = {{true, "secret", "secret"}, {false, "secret", ""}, {true, "", ""}};
  for (const auto& c : cases) {
    project_.settings.encrypt = c.encrypt;
    project_.settings.password = c.password;
    EXPECT_EQ(Run().archivePassword, c.archivePassword);
  }
}

}  // namespace
}  // namespace ziv
