// Everything one build holds. The monitor creates the session for one build and hands it
// to the build thread, which hands it, or the part they need, to every stage: the inputs
// (project, plug-in lists, folders), what the monitor chose (build type, level, build
// folder), the state that the monitor and the thread share, the tables that database
// compilation fills for the later stages, and the paths of the deliverables.
#pragma once

#include <string>
#include <vector>

#include "msidb/walk_state.h"
#include "patch/patch_pool.h"
#include "pipeline/build_state.h"
#include "pipeline/main_thread_calls.h"
#include "platform/folder_lock.h"
#include "project/build_type.h"
#include "project/process_folders.h"
#include "project/row_keys.h"

namespace ziv {

struct PluginLists;
struct ProjectData;

// Where the deliverables of the build go; set by the build thread as the stages run.
struct Deliverables {
  // Chosen by the monitor (host path, trailing separator); a patch build works in its
  // sub-folder first and ends in the patch folder.
  std::string buildFolder;
  std::string installerDatabasePath;
  std::string setupExecutablePath;
  std::string patchPackagePath;
};

class BuildSession {
 public:
  // The project and the plug-in lists must outlive the session.
  BuildSession(ProjectData& project, const PluginLists& plugIns, ProcessFolders folders)
      : project(project), plugIns(plugIns), folders(std::move(folders)) {}
  BuildSession(const BuildSession&) = delete;
  BuildSession& operator=(const BuildSession&) = delete;

  // Read-only while the build thread runs, except the lists database compilation fills.
  ProjectData& project;
  const PluginLists& plugIns;
  const ProcessFolders folders;

  // Set by the monitor before the build thread starts (the start orders these writes
  // before the thread's reads); the build thread's from then on.
  BuildType buildType = BuildType::kFolderLayout;
  std::string compressionLevel;
  Deliverables deliverables;
  // The monitor's claim on the build root, so no other build writes below it meanwhile.
  FolderLock buildRootLock;

  // The build thread's own: the archives' password (empty unless the project encrypts
  // them), the plug-ins' run-time files, in script order, for the support archive, and
  // the folder of this build's working copies (trailing separator; removed at its end).
  std::string archivePassword;
  std::vector<std::string> plugInRuntimeFiles;
  std::string workingFolder;

  // The only places where the monitor and the build thread meet.
  BuildState state;
  MainThreadCalls mainThread;

  // The patch flow's cabinet components, made for this build.
  TPatchPool patchPool;

  // Filled by database compilation, read by the later stages.
  WalkState walk;
  RowKeyRegistry rowKeys;
};

}  // namespace ziv
