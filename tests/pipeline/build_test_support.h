// Running a build thread in tests: a stage set that records what ran, and a main
// thread that serves the hand-overs until the build has finished.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pipeline/build_stages.h"
#include "pipeline/build_state.h"
#include "pipeline/build_thread.h"
#include "pipeline/main_thread_calls.h"

namespace ziv::testing {

// Records each stage it runs; a hook may act in a stage (fail, cancel, report).
class RecordingStages : public BuildStages {
 public:
  std::vector<std::string> ran;
  std::function<void(const std::string& stage, BuildContext* context)> hook;
  std::string archivePassword;  // as the stages saw it
  std::vector<std::string> plugInFiles;
  struct Merge {
    std::string database, module, extractionFolder;
  };
  std::vector<Merge> merges;
  bool mergeSucceeds = true;

  void CreatePatchPool() override { Record("CreatePatchPool", nullptr); }
  void FreePatchPool() override { Record("FreePatchPool", nullptr); }
  void CompileDatabase(BuildContext& context, const std::string& databasePath,
                       bool webBuild) override {
    Record(std::string("CompileDatabase") + (webBuild ? "(web)" : ""), &context);
    lastDatabasePath = databasePath;
  }
  bool MergeModule(const std::string& databasePath, const std::string& modulePath,
                   const std::string& extractionFolder) override {
    merges.push_back({databasePath, modulePath, extractionFolder});
    Record("MergeModule", nullptr);
    return mergeSucceeds;
  }
  void SetupExecutable(BuildContext& context) override {
    archivePassword = context.archivePassword;
    plugInFiles = context.plugInFiles;
    Record("SetupExecutable", &context);
  }
  void EngineLibrary(BuildContext& context) override { Record("EngineLibrary", &context); }
  void RuntimeArchive(BuildContext& context) override { Record("RuntimeArchive", &context); }
  void SinglePackaging(BuildContext& context) override { Record("SinglePackaging", &context); }
  void Autorun(BuildContext& context) override { Record("Autorun", &context); }
  void PatchFlow(BuildContext& context) override { Record("PatchFlow", &context); }
  void Sign(BuildContext& context) override { Record("Sign", &context); }

  std::string lastDatabasePath;

 private:
  void Record(const std::string& stage, BuildContext* context) {
    ran.push_back(stage);
    if (hook) hook(stage, context);
  }
};

// Runs one build on its own thread while this thread serves the hand-overs, as the
// monitor does; returns once the thread has ended.
inline void RunBuildThread(ProjectData& project, const PluginLists* plugIns,
                           BuildStages& stages) {
  using namespace std::chrono_literals;
  MainThreadCalls& mainThread = MainThread();
  mainThread.BindToCurrentThread();
  BuildState& state = SharedBuildState();
  TBuildThread thread(project, plugIns, stages);
  thread.Start();
  while (!state.finished.load(std::memory_order_acquire)) {
    mainThread.ServeUntil(std::chrono::steady_clock::now() + 5ms);
  }
  thread.Join();
}

}  // namespace ziv::testing
