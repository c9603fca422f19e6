// The stages a build runs, as one interface: the build thread fixes their order, each
// stage's own unit fills in what it does. A stage that is not wired in does nothing.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ziv {

struct ProjectData;
struct PluginLists;

// What the stages of one build share besides the build state: read-only project input
// and the values the build thread works out before the stages run.
struct BuildContext {
  ProjectData& project;
  const PluginLists* plugIns = nullptr;  // null: no plug-ins registered
  int buildType = 0;
  std::string compressionLevel;
  std::string archivePassword;  // empty unless the project encrypts its archives
  // Run-time files of the plug-ins the script uses, in script order; they go into
  // the runtime support archive.
  std::vector<std::string> plugInFiles;
};

// A plug-in's registration as far as packing its run-time file needs it.
struct PlugInRuntime {
  std::string libraryPath;      // full path of the plug-in library
  std::string runtimeFileName;  // file name beside the library
};

// The build folder, the setup executable path, the installer database path and the
// patch package path live in SharedBuildState(); stages read and set them there.
class BuildStages {
 public:
  virtual ~BuildStages() = default;

  // Main thread: the pool hosting the cabinet components of the patch flow.
  virtual void CreatePatchPool();
  virtual void FreePatchPool();

  // The registration of the plug-in whose action is the command, if any.
  virtual std::optional<PlugInRuntime> LookUpPlugIn(const ProjectData& project,
                                                    const PluginLists* plugIns,
                                                    const std::string& command);

  // Creates and fills the installer database.
  virtual void CompileDatabase(BuildContext& context, const std::string& databasePath,
                               bool webBuild);

  // Merges one merge module into the database; false when it could not be merged.
  virtual bool MergeModule(const std::string& databasePath, const std::string& modulePath,
                           const std::string& extractionFolder);

  // Prepares the setup stub and writes the setup executable with the setup data list.
  virtual void SetupExecutable(BuildContext& context);
  // Places the engine library beside the setup executable, with its default language.
  virtual void EngineLibrary(BuildContext& context);
  // Builds the runtime support archive and puts it in place.
  virtual void RuntimeArchive(BuildContext& context);
  // Packs the build folder behind the SFX stub (single-file and web builds).
  virtual void SinglePackaging(BuildContext& context);
  // Writes autorun.inf (uncompressed builds).
  virtual void Autorun(BuildContext& context);
  // The patch flow after its folder change: base packages to the patch executable.
  virtual void PatchFlow(BuildContext& context);
  // Signs the setup executable.
  virtual void Sign(BuildContext& context);
};

}  // namespace ziv
