// Running a build thread in tests: stages that record what ran, a session over a project,
// and a main thread that serves the hand-overs until the build has finished.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "pipeline/build_session.h"
#include "pipeline/build_thread.h"
#include "pipeline/replaceable_stages.h"
#include "project/project_struct.h"

namespace ziv::testing {

// Records each stage it runs; a hook may act in a stage (fail, cancel, report).
class RecordingStages : public ReplaceableStages {
 public:
  std::vector<std::string> ran;
  std::function<void(const std::string& stage, BuildSession& session)> hook;
  struct Merge {
    std::string database, module, extractionFolder;
  };
  std::vector<Merge> merges;
  bool mergeSucceeds = true;
  std::string lastDatabasePath;
  std::string buildFolderDuringDatabase;

  void CompileDatabase(BuildSession& session, bool webBuild) override {
    lastDatabasePath = session.deliverables.installerDatabasePath;
    buildFolderDuringDatabase = session.deliverables.buildFolder;
    // What the real stage leaves for the later ones: the database file.
    std::ofstream(lastDatabasePath, std::ios::binary) << "database";
    Record(std::string("CompileDatabase") + (webBuild ? "(web)" : ""), session);
  }
  bool MergeModule(BuildSession& session, const std::string& modulePath,
                   const std::string& extractionFolder) override {
    merges.push_back({session.deliverables.installerDatabasePath, modulePath, extractionFolder});
    Record("MergeModule", session);
    return mergeSucceeds;
  }

 private:
  void Record(const std::string& stage, BuildSession& session) {
    ran.push_back(stage);
    if (hook) hook(stage, session);
  }
};

// Settings of a product that Windows Installer accepts; the build refuses to start
// without them.
inline void GiveValidProduct(TProjectStruct& settings) {
  settings.manufacturer = "Korvantis Test";
  settings.productName = "Demo";
  settings.productValueA = "{6E1F3C2A-1111-4A4A-9B9B-0123456789AB}";
  settings.revisionCode = "{ABCDEF01-2345-6789-ABCD-EF0123456789}";
  settings.productVersion = "1.2.3";
}

// Runs one build on its own thread while this thread serves the hand-overs, as the
// monitor does; returns once the thread has ended.
inline void RunBuildThread(BuildSession& session, ReplaceableStages& stages) {
  using namespace std::chrono_literals;
  session.mainThread.BindToCurrentThread();
  TBuildThread thread(session, stages);
  thread.Start();
  while (!session.state.finished.load(std::memory_order_acquire)) {
    session.mainThread.ServeUntil(std::chrono::steady_clock::now() + 5ms);
  }
  thread.Join();
}

}  // namespace ziv::testing
