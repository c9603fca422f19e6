// The worker that runs one build: every stage in its fixed order, reporting into the
// monitor's log, until it sets the finished flag.
#pragma once

#include <string>
#include <thread>

namespace ziv {

class BuildStages;
struct BuildContext;
struct PluginLists;
struct ProjectData;

class TBuildThread {
 public:
  // The project, the plug-in lists and the stages must outlive the thread.
  TBuildThread(ProjectData& project, const PluginLists* plugIns, BuildStages& stages);
  ~TBuildThread();
  TBuildThread(const TBuildThread&) = delete;
  TBuildThread& operator=(const TBuildThread&) = delete;

  // Runs Execute on a new thread.
  void Start();
  // Waits for the thread when it was started and has not been waited for yet.
  void Join();

  // The whole build. Sets succeeded when every stage ran, and finished in any case
  // as its last action; an error ends it with the line "Error during build: " + message.
  void Execute();

 private:
  void RunStages(BuildContext& context);
  void PackPlugInRuntimeFiles(BuildContext& context);

  ProjectData& project_;
  const PluginLists* plugIns_;
  BuildStages& stages_;
  std::thread thread_;
};

// File name of the installer database: the output base name, else the project file's
// base name, else "untitled", each with ".msi".
std::string InstallerDatabaseName(const ProjectData& project);

}  // namespace ziv
