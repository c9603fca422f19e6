// The build monitor: start, header, build folder, start errors, poll, progress, cancel.
#include "driver/build_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "archive/compression_switches.h"
#include "driver/front_end.h"
#include "driver/status_line.h"
#include "pipeline/build_log.h"
#include "pipeline/build_progress.h"
#include "pipeline/build_session.h"
#include "pipeline/build_test_support.h"
#include "pipeline/compression_check.h"
#include "program_folder.h"
#include "temp_folder.h"
#include "platform/console_interrupt.h"
#include "platform/error.h"
#include "platform/folder_lock.h"
#include "plugins/plugin_lists.h"
#include "project/process_folders.h"
#include "project/project_loader.h"
#include "project/project_data.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RecordingStages;
using testing::TempFolder;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// Serves the build thread's hand-overs until it has finished; false when it has not
// finished within the deadline.
bool ServeUntilFinished(BuildSession& session) {
  // The 20-second ceiling keeps a hung build thread from stalling the test run; the caller asserts
  // on the false result.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!session.state.finished.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Hand-overs queued by the build thread run only inside ServeUntil on the bound main thread,
    // so a build waiting on the main thread would never finish without this loop; each slice
    // serves for 5 ms.
    session.mainThread.ServeUntil(std::chrono::steady_clock::now() + 5ms);
  }
  return true;
}

// Each test gets a fresh temporary tree with a project folder and a program folder holding the
// kit, and a project that builds into temp/out as build type 1 at compression level 4.
class BuildMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders_.projectFolder = temp_.Path() + "project/";
    folders_.programFolder = temp_.Path() + "program/";
    fs::create_directories(folders_.projectFolder);
    fs::create_directories(folders_.programFolder);
    // A successful build assembles its setup from the program folder's kit.
    if (!testing::KitBuilt()) GTEST_SKIP() << "kit not built";
    testing::CopyKitInto(folders_.programFolder);
    project_.projectFilePath = folders_.projectFolder + "app.mpr";
    project_.settings.useDefaultBuildFolder = false;
    project_.settings.customBuildFolder = temp_.Path() + "out";
    testing::GiveValidProduct(project_.settings);
    project_.settings.productName = "Demo";
    project_.settings.compressionLevel = "4";
    project_.settings.buildType = 1;
  }
  // A new monitor is built on each call over the fixture's shared log, console and stages, so
  // anything carried between calls lives only in those members; the 5 ms poll interval keeps the
  // modal loop quick.
  int RunMonitor(bool commandLineMode = true, std::function<bool()> interrupt = {},
                 StatusLine* status = nullptr) {
    BuildMonitor monitor(project_, plugIns_, folders_, log_, console_, stages_);
    monitor.SetCommandLineMode(commandLineMode);
    BuildMonitor::ModalOptions options;
    options.pollInterval = 5ms;
    options.interruptRequested = std::move(interrupt);
    options.status = status;
    return monitor.RunModal(options);
  }

  // The custom build folder with a trailing slash; the build type's subfolder, such as
  // Release/Single/, goes under it.
  std::string Root() const { return temp_.Path() + "out/"; }

  TempFolder temp_;
  ProjectData project_;
  PluginLists plugIns_;
  ProcessFolders folders_;
  RecordingStages stages_;
  // Every log line is collected here in order, and the tests read it by index, so the header's
  // line count matters.
  Lines log_;
  std::ostringstream console_;
};

TEST_F(BuildMonitorTest, TheHeaderDescribesTheBuildForEveryTypeAndOption) {
  struct Case {
    int buildType;
    bool debug, signing, encrypt;
    std::string password, variables, level;
    Lines header;  // after "Building Project: Demo"
  };
  const std::string root = Root();
  const std::vector<Case> cases = {
      {0,
       false,
       false,
       false,
       "",
       "",
       "0",
       {"Output Folder: " + root + "Release/Uncompressed/",
        "Deployment Type: Uncompressed Directory Layout", "Code Signing: Disabled",
        "Compression: None", "###"}},
      {1,
       true,
       true,
       true,
       "pw",
       "",
       "1",
       {"Output Folder: " + root + "Release/Single/",
        "Deployment Type: Compressed Single Self Installing EXE [debug build]",
        "Code Signing: Enabled", "Compression: Fast (256-Bit AES Encrypted)", "###"}},
      {2,
       false,
       false,
       true,
       "",
       "A=1",
       "2",
       {"Output Folder: " + root + "Release/Web/", "Deployment Type: Compressed Web-Based EXE",
        "Code Signing: Disabled", "Compression: Fair", "Compiler Variables: A=1", "###"}},
      {3,
       true,
       false,
       false,
       "pw",
       "\"A=1\",\"B=two\"",
       "7",
       {"Output Folder: " + root + "Patch/", "Deployment Type: Patch [debug build]",
        "Code Signing: Disabled", "Compression: Default", "Compiler Variables: \"A=1\",\"B=two\"",
        "###"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("build type " + std::to_string(c.buildType));
    log_.clear();
    TProjectStruct& settings = project_.settings;
    settings.buildType = c.buildType;
    settings.debugBuild = c.debug;
    settings.codeSigning = c.signing;
    settings.encrypt = c.encrypt;
    settings.password = c.password;
    settings.compilerVariables = c.variables;
    settings.compressionLevel = c.level;
    // Stages are reset for each case, so no hook or recorded run from the previous case carries
    // over.
    stages_ = RecordingStages();
    // Signing without a certificate cannot succeed, nor a patch without base packages; the
    // header is written all the same.
    const bool fails = c.signing || c.buildType == 3;
    ASSERT_EQ(RunMonitor(), fails ? kMonitorFailed : kMonitorOk) << ::testing::PrintToString(log_);

    Lines expected = {"Building Project: Demo"};
    expected.insert(expected.end(), c.header.begin(), c.header.end());
    // The expected cleared folder comes from the case's own header line: "Output Folder:
    // <root>Release/Web/" gives "<root>Release/Web/".
    const std::string folder = c.header.front().substr(std::string("Output Folder: ").size());
    expected.push_back("Cleared output folder " + folder);
    // Only the log's prefix is compared, because the lines after the clear depend on which stages
    // ran.
    ASSERT_GE(log_.size(), expected.size());
    EXPECT_EQ(Lines(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    // A patch build logs the .msp it was starting just before its error, so the last two lines are
    // checked together.
    if (c.buildType == 3) {
      ASSERT_GE(log_.size(), 2u);
      EXPECT_EQ(log_[log_.size() - 2], "Beginning processing for patch " + folder + "app.msp");
      EXPECT_EQ(log_.back(),
                "Error during build: No compatible base packages found for upgrade package");
    }
    if (c.signing) {
      EXPECT_EQ(log_.back(), "Error during build: Unable to sign package");
    }
    // A failing build in command-line mode still writes nothing to the console; its error appears
    // only as the log's last line.
    EXPECT_TRUE(console_.str().empty());
  }
}

// Only the exact strings "0" to "4" have names; "04", the empty string and "7" all fall back to
// "Default", so the level is matched as text, not parsed as a number.
TEST(CompressionLevelNameTest, NamesTheFiveLevelsAndDefaultsTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"0", "None"}, {"1", "Fast"},    {"2", "Fair"},   {"3", "Good"},
      {"4", "Best"}, {"7", "Default"}, {"", "Default"}, {"04", "Default"}};
  for (const auto& [level, name] : cases) EXPECT_EQ(CompressionLevelName(level), name) << level;
}

// Variables are referenced as #NAME# in the project texts; the lower-case #name# in outputBaseName
// still resolves to Demo.
TEST_F(BuildMonitorTest, CompilerVariablesAreSubstitutedIntoTheProjectTexts) {
  project_.settings.compilerVariables = "NAME=Demo,DIR=" + temp_.Path() + "vars";
  project_.settings.productName = "#NAME# Setup";
  project_.settings.customBuildFolder = "#DIR#/out";
  project_.settings.outputBaseName = "#name#-1.0";
  ASSERT_EQ(RunMonitor(), kMonitorOk);
  EXPECT_EQ(log_.at(0), "Building Project: Demo Setup");
  EXPECT_EQ(log_.at(1), "Output Folder: " + temp_.Path() + "vars/out/Release/Single/");
  // Substitution writes back into the settings passed to the monitor, while the variable list
  // itself stays as given.
  EXPECT_EQ(project_.settings.outputBaseName, "Demo-1.0");
  EXPECT_EQ(project_.settings.compilerVariables, "NAME=Demo,DIR=" + temp_.Path() + "vars");
  EXPECT_TRUE(fs::is_directory(temp_.Path() + "vars/out/Release/Single"));
}

TEST_F(BuildMonitorTest, ASecondBuildIntoTheSameRootEndsAtOnceAndTouchesNothing) {
  fs::create_directories(Root() + "Release/Single");
  WriteFile(Root() + "Release/Single/first-build.msi");
  FolderLock otherBuild;
  // Holding the lock on the root stands in for another build in progress; kLocked means this lock
  // now owns the folder.
  ASSERT_EQ(otherBuild.TryLock(Root()), FolderLock::Outcome::kLocked);

  EXPECT_EQ(RunMonitor(), kMonitorFailed);
  EXPECT_EQ(console_.str(), "ERROR: Another build is writing to " + Root() + "\n\n");
  // No stage ran and the earlier build's file survives, so the lock is checked before the output
  // folder is cleared.
  EXPECT_TRUE(stages_.ran.empty());
  EXPECT_TRUE(fs::exists(Root() + "Release/Single/first-build.msi"));

  // The claim ends with the build that holds it.
  otherBuild.Release();
  console_.str("");
  EXPECT_EQ(RunMonitor(), kMonitorOk) << console_.str();
  FolderLock afterwards;
  // A fresh lock succeeding after the build shows that the monitor released its own claim when the
  // build ended.
  EXPECT_EQ(afterwards.TryLock(Root()), FolderLock::Outcome::kLocked);
}

TEST_F(BuildMonitorTest, TheDefaultBuildRootIsTheProjectFolderElseTheProgramFolder) {
  project_.settings.useDefaultBuildFolder = true;
  ASSERT_EQ(RunMonitor(), kMonitorOk);
  EXPECT_EQ(log_.at(1), "Output Folder: " + folders_.projectFolder + "Release/Single/");

  // With no project file path, the default root falls back to the program folder, even though
  // folders_.projectFolder is still set.
  project_.projectFilePath.clear();
  log_.clear();
  ASSERT_EQ(RunMonitor(), kMonitorOk);
  EXPECT_EQ(log_.at(1), "Output Folder: " + folders_.programFolder + "Release/Single/");
}

TEST_F(BuildMonitorTest, StartErrorsEndTheMonitorWithoutABuild) {
  WriteFile(temp_.Path() + "a-file");
  // These are two ways to fail before the build starts: an empty custom folder, and a folder that
  // cannot be created because a file sits where its parent should be.
  const struct {
    std::string customFolder;
    std::string error;
  } cases[] = {
      {"", "Please choose a valid build folder"},
      {temp_.Path() + "a-file/below", "Unable to create build folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    project_.settings.customBuildFolder = c.customFolder;
    stages_ = RecordingStages();
    log_.clear();
    console_.str("");
    EXPECT_EQ(RunMonitor(), kMonitorFailed);
    // In command-line mode a start error goes to the console as "ERROR: " plus the text and a
    // blank line.
    EXPECT_EQ(console_.str(), "ERROR: " + c.error + "\n\n");
    EXPECT_TRUE(stages_.ran.empty());
    // The header is still written; the driver prints it after the error.
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.front(), "Building Project: Demo");
    EXPECT_EQ(log_.back(), "###");
  }

  // Outside command-line mode there is no console output; the text is kept.
  project_.settings.customBuildFolder.clear();
  console_.str("");
  // This calls Start directly, without command-line mode, so the failure is only recorded in
  // Result and ErrorText.
  BuildMonitor monitor(project_, plugIns_, folders_, log_, console_, stages_);
  monitor.Start();
  EXPECT_EQ(monitor.Result(), kMonitorFailed);
  EXPECT_EQ(monitor.ErrorText(), "Please choose a valid build folder");
  EXPECT_TRUE(console_.str().empty());
}

TEST_F(BuildMonitorTest, AFailedBuildEndsWithItsErrorLine) {
  stages_.hook = [](const std::string& stage, BuildSession&) {
    if (stage == "CompileDatabase") throw Error("Unable to commit MSI database");
  };
  EXPECT_EQ(RunMonitor(), kMonitorFailed);
  EXPECT_EQ(log_.back(), "Error during build: Unable to commit MSI database");
}

TEST_F(BuildMonitorTest, OutsideCommandLineModeAFailureWaitsForClose) {
  stages_.hook = [](const std::string& stage, BuildSession&) {
    if (stage == "CompileDatabase") throw Error("broken");
  };
  BuildMonitor monitor(project_, plugIns_, folders_, log_, console_, stages_);
  BuildSession& session = monitor.Session();
  // RunModal is not used here, so the session's main thread is bound to the test thread, letting
  // ServeUntilFinished serve the hand-overs.
  session.mainThread.BindToCurrentThread();
  monitor.Start();
  // Outside command-line mode, Start enables the poll timer that a dialog loop would drive.
  ASSERT_TRUE(monitor.PollTimerEnabled());
  ASSERT_TRUE(ServeUntilFinished(session));
  // This poll sees the finished failure: the result stays Running, and the monitor enters close
  // mode and stops its timer, leaving the log on show until Cancel.
  monitor.Poll();
  EXPECT_EQ(monitor.Result(), kMonitorRunning);
  EXPECT_TRUE(monitor.CloseMode());
  EXPECT_FALSE(monitor.PollTimerEnabled());
  monitor.Cancel();  // now it means close
  EXPECT_EQ(monitor.Result(), kMonitorFailed);
  // In close mode, Cancel only ends the monitor with the failed result and requests no abort from
  // the build.
  EXPECT_FALSE(session.state.abortRequested.load());
}

TEST_F(BuildMonitorTest, ProgressLinesFollowItemsAndTheirGroup) {
  // The hook needs the monitor, but the monitor is built after the hook is stored, so it is
  // reached through this pointer, which is set before RunModal.
  BuildMonitor* monitor = nullptr;
  project_.mergeModules = TextList{"crt.msm"};
  stages_.hook = [&](const std::string& stage, BuildSession& session) {
    // The stage drives the poll itself (through a hand-over) so the order is fixed.
    auto poll = [&] { session.mainThread.Run([&] { monitor->Poll(); }); };
    BuildState& state = session.state;
    if (stage == "CompileDatabase") {
      BeginProgressPhase(session, "Storing support files: ");
      BuildProgressCallback(state, "setup.bmp", 0, 10240);
      poll();
      BuildProgressCallback(state, "setup.bmp", 8192, 10240);  // same item: no new line
      poll();
      AppendLogLine(session, "Injected runtime files");
      BuildProgressCallback(state, "icon.ico", 10240, 10240);
      poll();
    }
    if (stage == "MergeModule") {
      BeginProgressPhase(session, "Compressing install: ");
      BuildProgressCallback(state, "data/app.msi", 1024, 4096);
      BuildProgressCallback(state, "data/other.bin", 2048, 4096);  // slot still full: dropped
      poll();
      LogAndCheck(session, "Compressed setup files");
    }
  };
  BuildMonitor localMonitor(project_, plugIns_, folders_, log_, console_, stages_);
  monitor = &localMonitor;
  localMonitor.SetCommandLineMode(true);
  BuildMonitor::ModalOptions options;
  options.pollInterval = 5ms;
  ASSERT_EQ(localMonitor.RunModal(options), kMonitorOk);

  // Indices 0 to 5 are the six header lines, so 6 to 12 run from the clear to the merge; each item
  // yields at most one progress line, and the second report for setup.bmp adds none.
  ASSERT_GE(log_.size(), 13u);
  const Lines tail(log_.begin() + 6, log_.begin() + 13);  // after the header, to the merge
  EXPECT_EQ(tail, (Lines{"Cleared output folder " + Root() + "Release/Single/",
                         "Storing support files: setup.bmp (9%)",
                         "Storing support files: icon.ico (100%)", "Injected runtime files",
                         "Compressing install: data/app.msi (40%)", "Compressed setup files",
                         "Merged Windows Installer database with module crt"}));
}

TEST_F(BuildMonitorTest, CancelDuringCompressionStopsTheArchiveAndFailsTheBuild) {
  BuildMonitor* monitor = nullptr;
  int callbacksAfterCancel = 0;
  project_.mergeModules = TextList{"crt.msm"};
  stages_.hook = [&](const std::string& stage, BuildSession& session) {
    if (stage != "CompileDatabase") return;
    BeginProgressPhase(session, "Storing support files: ");
    for (int i = 0; i < 100; ++i) {
      // The cancel goes through a hand-over so that Cancel runs on the main thread, as the control
      // would.
      if (i == 3) session.mainThread.Run([&] { monitor->Cancel(); });  // the user cancels
      // A zero return tells the archiver to stop. At i == 3 the cancel comes just before the
      // callback, so that call already returns 0, and callbacksAfterCancel stays 0.
      if (BuildProgressCallback(session.state, "file" + std::to_string(i), i, 100) == 0) break;
      if (i >= 3) ++callbacksAfterCancel;
    }
    // The archive library stops and reports the cancel; no archive was written.
    CheckCompressionResult(session.state, "Unable to build runtime files: ",
                           session.deliverables.buildFolder + "runtime.7zip",
                           "Operation cancelled");
  };
  BuildMonitor localMonitor(project_, plugIns_, folders_, log_, console_, stages_);
  monitor = &localMonitor;
  localMonitor.SetCommandLineMode(true);
  BuildMonitor::ModalOptions options;
  options.pollInterval = 5ms;
  EXPECT_EQ(localMonitor.RunModal(options), kMonitorFailed);
  EXPECT_EQ(callbacksAfterCancel, 0);
  EXPECT_EQ(log_.back(), "Error during build: Unable to build runtime files: Operation cancelled");
  // The recorded stages show the failure stopped the build before MergeModule.
  EXPECT_EQ(stages_.ran, Lines{"CompileDatabase"});  // the merge never ran
}

TEST_F(BuildMonitorTest, CtrlCCancelsTheBuildLikeTheCancelControl) {
  ConsoleInterruptWatch watch;
  stages_.hook = [](const std::string& stage, BuildSession& session) {
    if (stage != "CompileDatabase") return;
    std::raise(SIGINT);
    // Keep handing over until the monitor has seen the interrupt and cancelled.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Each empty hand-over lets the modal loop poll the interrupt callback and cancel; the
    // 10-second deadline bounds the wait.
    while (!AbortRequested(session.state) && std::chrono::steady_clock::now() < deadline) {
      session.mainThread.Run([] {});
      std::this_thread::sleep_for(1ms);
    }
    // LogAndCheck writes its line first and then fails on the pending abort, so the line sits just
    // before the error.
    LogAndCheck(session, "Created Windows Installer database");
  };
  EXPECT_EQ(RunMonitor(true, [&watch] { return watch.Requested(); }), kMonitorFailed);
  EXPECT_EQ(log_.end()[-2], "Created Windows Installer database");
  EXPECT_EQ(log_.back(), "Error during build: Aborted by user");
}

TEST(ConsoleInterruptTest, ASecondCtrlCEndsTheProcess) {
  // The threadsafe style re-executes the test binary for the child instead of forking the current
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // While the watch is active, the first SIGINT only records a request; exit code 3 would mean it
  // was not recorded, and the second SIGINT must end the process by the signal itself.
  EXPECT_EXIT(
      {
        ConsoleInterruptWatch watch;
        std::raise(SIGINT);
        if (!watch.Requested()) std::exit(3);
        std::raise(SIGINT);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

TEST_F(BuildMonitorTest, TheStatusLineShowsTheLatestLineAndIsErasedAtTheEnd) {
  std::ostringstream errors;
  StatusLine status(errors, true, 300);
  ASSERT_EQ(RunMonitor(true, {}, &status), kMonitorOk);
  // Which lines a poll catches depends on timing; each shown is a line of the log, and
  // the last thing written erases the status.
  const std::string marker = "\r\x1b[K";
  const std::string shown = errors.str();
  ASSERT_TRUE(shown.ends_with(marker)) << shown;
  ASSERT_TRUE(shown.starts_with(marker)) << shown;
  std::size_t start = marker.size();
  int lines = 0;
  // Every piece between two markers must be a whole line of the log.
  while (start < shown.size()) {
    const std::size_t end = shown.find(marker, start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = shown.substr(start, end - start);
    EXPECT_NE(std::find(log_.begin(), log_.end(), line), log_.end()) << line;
    ++lines;
    start = end + marker.size();
  }
  EXPECT_GE(lines, 1);
  // The status line writes to its own stream, leaving the console untouched.
  EXPECT_TRUE(console_.str().empty());
}

// RunBuildMonitor is given no recording stages, so the real stages run and the database is created
// right after the clear.
TEST_F(BuildMonitorTest, TheConsoleEntryPointRunsTheWholeBuild) {
  ASSERT_EQ(RunBuildMonitor(project_, plugIns_, folders_, log_, console_), kMonitorOk);
  ASSERT_GE(log_.size(), 8u);
  EXPECT_EQ(
      Lines(log_.begin(), log_.begin() + 8),
      (Lines{"Building Project: Demo", "Output Folder: " + Root() + "Release/Single/",
             "Deployment Type: Compressed Single Self Installing EXE", "Code Signing: Disabled",
             "Compression: Best", "###", "Cleared output folder " + Root() + "Release/Single/",
             "Created Windows Installer database"}));
  // "Cleaned up" is searched for anywhere, because the lines before it depend on the real stages.
  EXPECT_NE(std::find(log_.begin(), log_.end(), "Cleaned up"), log_.end());
  EXPECT_TRUE(console_.str().empty());
}

TEST_F(BuildMonitorTest, TheDemoProjectBuildsOnTheWorkerThread) {
  ProjectData demo;
  LoadRequest request;
  request.projectPath = std::string(ZIV_SOURCE_DIR) + "/examples/demo/demo.mpr";
  // The test is skipped when the examples tree is absent.
  if (!fs::exists(request.projectPath)) GTEST_SKIP() << "no demo project in this tree";
  // The sample's payload pattern starts at #DEMOROOT#.
  request.compilerVariables = "\"DEMOROOT=" + std::string(ZIV_SOURCE_DIR) + "/examples/demo/\"";
  LoadProject(demo, request);
  folders_.projectFolder = std::string(ZIV_SOURCE_DIR) + "/examples/demo/";
  demo.settings.useDefaultBuildFolder = false;  // as /o= does
  demo.settings.customBuildFolder = Root();
  ASSERT_EQ(RunBuildMonitor(demo, plugIns_, folders_, log_, console_), kMonitorOk);
  ASSERT_GE(log_.size(), 9u);
  EXPECT_EQ(log_[0], "Building Project: Demo App");
  EXPECT_EQ(log_[1], "Output Folder: " + Root() + "Release/Single/");
  EXPECT_EQ(log_[2], "Deployment Type: Compressed Single Self Installing EXE");
  EXPECT_EQ(log_[3], "Code Signing: Disabled");
  EXPECT_EQ(log_[4], "Compression: Fair");
  // The variables line holds the DEMOROOT path, which differs between source trees, so only its
  // prefix is checked.
  EXPECT_TRUE(log_[5].starts_with("Compiler Variables: ")) << log_[5];
  EXPECT_EQ(log_[6], "###");
  EXPECT_EQ(log_[7], "Cleared output folder " + Root() + "Release/Single/");
  // The sample's merge module follows its database.
  const auto created = std::find(log_.begin(), log_.end(), "Created Windows Installer database");
  ASSERT_NE(created, log_.end());
  ASSERT_NE(created + 1, log_.end());
  EXPECT_EQ(*(created + 1), "Merged Windows Installer database with module DemoTools");
  EXPECT_NE(std::find(log_.begin(), log_.end(), "Cleaned up"), log_.end());
  // The single self-installing executable is all that is left.
  EXPECT_TRUE(fs::is_regular_file(Root() + "Release/Single/demo.exe"));
  // No .msi is left beside the executable once the build has cleaned up.
  EXPECT_FALSE(fs::exists(Root() + "Release/Single/demo.msi"));
  // This is paired with the LoadProject call above.
  ReleaseProject(demo);
}

}  // namespace
}  // namespace ziv
