/*
 * Runs one build and watches it from the calling thread. Start expands compiler variables in the
 * project settings, writes the log header, resolves and locks the build root, and starts the build
 * thread on the shared session. A start error sets the failed result instead. Poll and Cancel then
 * reach that thread only through the session's state flags, which are read with acquire and
 * written with release. RunModal ties these together: it calls Start itself, serves the thread's
 * main-thread hand-overs between poll ticks, and updates the status line until a result is set.
 */
#include "driver/build_monitor.h"

#include <exception>
#include <optional>
#include <string_view>

#include "archive/compression_switches.h"
#include "driver/status_line.h"
#include "pipeline/build_log.h"
#include "pipeline/build_progress.h"
#include "pipeline/build_session.h"
#include "pipeline/build_thread.h"
#include "pipeline/replaceable_stages.h"
#include "platform/console_interrupt.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "project/compiler_variables.h"
#include "project/build_type.h"
#include "project/process_folders.h"
#include "project/project_data.h"

namespace ziv {

namespace {

constexpr std::string_view kBuildingProject = "Building Project: ";
constexpr std::string_view kOutputFolder = "Output Folder: ";
constexpr std::string_view kDeploymentType = "Deployment Type: ";
constexpr std::string_view kDebugBuildSuffix = " [debug build]";
constexpr std::string_view kCodeSigning = "Code Signing: ";
constexpr std::string_view kCompression = "Compression: ";
constexpr std::string_view kEncryptedSuffix = " (256-Bit AES Encrypted)";
constexpr std::string_view kCompilerVariables = "Compiler Variables: ";
constexpr std::string_view kHeaderEnd = "###";
constexpr std::string_view kChooseValidBuildFolder = "Please choose a valid build folder";
constexpr std::string_view kConsoleError = "ERROR: ";
constexpr std::string_view kAnotherBuildIsWriting = "Another build is writing to ";

// Every text setting takes the project's compiler variables, except the level and the
// variables themselves.
void SubstituteSettings(TProjectStruct& settings) {
  // The variable text is copied once, so every field below is substituted against the same text.
  const std::string variables = settings.compilerVariables;
  for (std::string* field : {&settings.customBuildFolder,
                             &settings.outputBaseName,
                             &settings.manufacturer,
                             &settings.productName,
                             &settings.productValueA,
                             &settings.productValueB,
                             &settings.productVersion,
                             &settings.language,
                             &settings.summaryTitle,
                             &settings.summarySubject,
                             &settings.summaryAuthor,
                             &settings.summaryComments,
                             &settings.revisionCode,
                             &settings.runtimeValues[0],
                             &settings.runtimeValues[1],
                             &settings.runtimeValues[2],
                             &settings.runtimeValues[3],
                             &settings.runtimeValues[4],
                             &settings.signingCertificateFile,
                             &settings.signingKeyFile,
                             &settings.signingTimestampAddress,
                             &settings.signingInformationAddress,
                             &settings.patchDisplayName,
                             &settings.patchDescription,
                             &settings.patchClassification,
                             &settings.password}) {
    SubstituteInPlace(*field, variables);
  }
}

}  // namespace

BuildMonitor::BuildMonitor(ProjectData& project, const PluginLists& plugIns,
                           const ProcessFolders& folders, std::vector<std::string>& buildLog,
                           std::ostream& console, ReplaceableStages& stages)
    : session_(std::make_unique<BuildSession>(project, plugIns, folders)),
      buildLog_(buildLog),
      console_(console),
      stages_(stages) {}

BuildMonitor::~BuildMonitor() { WaitForThread(); }

void BuildMonitor::WaitForThread() {
  if (thread_) thread_->Join();
}

void BuildMonitor::Start() {
  BuildSession& session = *session_;
  BuildState& state = session.state;
  state.buildLog = &buildLog_;
  closeMode_ = false;
  cancelEnabled_ = true;
  errorText_.clear();

  try {
    TProjectStruct& settings = session.project.settings;
    SubstituteSettings(settings);

    // The header lines replace whatever the log held before.
    buildLog_.clear();
    buildLog_.push_back(std::string(kBuildingProject) + settings.productName);

    std::string root;
    // The root comes from the first case that holds. A custom folder is used when the default is
    // not wanted; otherwise the project file's folder is used when the project has a file path;
    // otherwise the program folder. An unsaved project with the default folder setting therefore
    // builds below the program folder.
    if (!settings.useDefaultBuildFolder) {
      root = ToHostPath(settings.customBuildFolder);
    } else if (!session.project.projectFilePath.empty()) {
      root = session.folders.projectFolder;
    } else {
      root = session.folders.programFolder;
    }
    // An empty root and a folder that cannot be made both set the error without leaving the try
    // block. The rest of the header is still written, and the failure is reported only after it.
    if (root.empty()) {
      errorText_ = kChooseValidBuildFolder;
    } else if (!DirectoryExists(root)) {
      ForceDirectories(root);
      if (!DirectoryExists(root)) errorText_ = kUnableToCreateBuildFolder;
    }
    // Held until the session ends: a second build into the same root would clear this
    // one's files. It ends at once rather than waiting behind a build of unknown length.
    if (errorText_.empty() &&
        session.buildRootLock.TryLock(root) == FolderLock::Outcome::kHeldElsewhere) {
      errorText_ = std::string(kAnotherBuildIsWriting) + WithTrailingSeparator(root);
    }

    const BuildType buildType = ToBuildType(settings.buildType);
    // The build folder is the root with a trailing separator plus the build type's folder name, so
    // a root "/out" gives "/out/" followed by that name. It is computed even when the root was
    // refused.
    session.deliverables.buildFolder =
        WithTrailingSeparator(root) + std::string(BuildTypeFolder(buildType));
    buildLog_.push_back(std::string(kOutputFolder) + session.deliverables.buildFolder);

    std::string deployment =
        std::string(kDeploymentType) + std::string(DeploymentTypeName(buildType));
    if (settings.debugBuild) deployment += kDebugBuildSuffix;
    buildLog_.push_back(deployment);
    session.buildType = buildType;

    buildLog_.push_back(std::string(kCodeSigning) +
                        (settings.codeSigning ? "Enabled" : "Disabled"));

    session.compressionLevel = settings.compressionLevel;
    std::string compression =
        std::string(kCompression) + CompressionLevelName(settings.compressionLevel);
    // The encryption note needs both the switch and a non-empty password; encryption without a
    // password logs the level alone.
    if (settings.encrypt && !settings.password.empty()) compression += kEncryptedSuffix;
    buildLog_.push_back(compression);

    if (!settings.compilerVariables.empty()) {
      buildLog_.push_back(std::string(kCompilerVariables) + settings.compilerVariables);
    }
    buildLog_.push_back(std::string(kHeaderEnd));
  } catch (const std::exception& error) {
    // Any exception thrown while preparing, from substitution to the last header line, becomes the
    // start error rather than escaping Start.
    errorText_ = std::string(kErrorDuringBuildPrefix) + error.what();
  }

  if (!errorText_.empty()) {
    // Headless there is no dialog: outside command-line mode the text stays in ErrorText().
    if (commandLineMode_) console_ << kConsoleError << errorText_ << "\n\n" << std::flush;
    // A failed start leaves thread_ empty, so WaitForThread and the destructor have nothing to
    // join.
    SetResult(kMonitorFailed);
    return;
  }

  closeMode_ = false;
  cancelEnabled_ = true;
  // The thread takes the session and the stages by reference. The session is owned by the monitor
  // and the stages outlive it, and the monitor joins the thread before it is destroyed.
  thread_ = std::make_unique<TBuildThread>(session, stages_);
  thread_->Start();
  // The timer is enabled last, so Poll's work only starts once the thread is running.
  pollTimerEnabled_ = true;
}

void BuildMonitor::Poll() {
  // The timer is off during the tick and is turned back on only at the end, so no tick runs after
  // the build has finished.
  pollTimerEnabled_ = false;
  BuildState& state = session_->state;
  // Progress is delivered on every tick, including the last one, before the finished flag is read.
  lastProgressLine_ = DeliverProgress(state);
  if (state.finished.load(std::memory_order_acquire)) {
    if (state.succeeded.load(std::memory_order_acquire)) {
      SetResult(kMonitorOk);
    } else {
      // Outside command-line mode a failed build keeps the result at running and switches to close
      // mode; the next Cancel then ends the monitor with the failed result.
      closeMode_ = true;
      cancelEnabled_ = true;
      if (commandLineMode_) SetResult(kMonitorFailed);
    }
    return;
  }
  pollTimerEnabled_ = true;
}

void BuildMonitor::Cancel() {
  // While the build runs, Cancel only asks the thread to stop and disables cancel; after a failure
  // it closes the monitor.
  if (closeMode_) {
    SetResult(kMonitorFailed);
    return;
  }
  // The result is not set here: Poll sets it once the thread reports finished.
  session_->state.abortRequested.store(true, std::memory_order_release);
  cancelEnabled_ = false;
}

int BuildMonitor::RunModal(const ModalOptions& options) {
  using Clock = MainThreadCalls::Clock;
  MainThreadCalls& mainThread = session_->mainThread;
  // Binding happens before Start, so the hand-overs are tied to this thread before the build
  // thread exists.
  mainThread.BindToCurrentThread();
  Start();

  // Only the first interrupt is forwarded, so Cancel runs at most once from here.
  bool interruptHandled = false;
  std::size_t linesSeen = buildLog_.size();
  Clock::time_point nextPoll = Clock::now() + options.pollInterval;
  while (result_ == kMonitorRunning) {
    // ServeUntil may return before the tick is due; the continue below then goes back to serving.
    mainThread.ServeUntil(nextPoll);
    if (!interruptHandled && options.interruptRequested && options.interruptRequested()) {
      interruptHandled = true;
      Cancel();
    }
    if (Clock::now() < nextPoll) continue;

    std::optional<std::string> statusText;
    if (buildLog_.size() != linesSeen && !buildLog_.empty()) statusText = buildLog_.back();
    // Cleared so that a progress line from an earlier tick is not shown again.
    lastProgressLine_.reset();
    if (pollTimerEnabled_) Poll();
    // A progress line is newer than the last line, wherever the poll placed it.
    if (lastProgressLine_) statusText = lastProgressLine_;
    linesSeen = buildLog_.size();
    if (options.status != nullptr && statusText) options.status->Show(*statusText);
    // The next tick is measured from the end of this one, so a slow tick delays the following one
    // rather than bunching ticks together.
    nextPoll = Clock::now() + options.pollInterval;
  }

  // The result is set from the state flags, not on the thread's exit. Joining here makes the log
  // and the session final before the caller reads them.
  WaitForThread();
  if (options.status != nullptr) options.status->Erase();
  return result_;
}

int RunBuildMonitor(ProjectData& project, const PluginLists& plugIns, const ProcessFolders& folders,
                    std::vector<std::string>& buildLog, std::ostream& console) {
  DefaultStages stages;
  BuildMonitor monitor(project, plugIns, folders, buildLog, console, stages);
  // Command-line mode makes a failed build end RunModal at once and prints start errors on the
  // console.
  monitor.SetCommandLineMode(true);
  ConsoleInterruptWatch interrupt;
  StatusLine status = StatusLine::ForStandardError();
  BuildMonitor::ModalOptions options;
  // The watch lives in this frame and so outlives RunModal, the only caller of the lambda.
  options.interruptRequested = [&interrupt] { return interrupt.Requested(); };
  options.status = &status;
  return monitor.RunModal(options);
}

}  // namespace ziv
