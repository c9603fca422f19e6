/*
 * Compiles each script line into the database through a private Walker that WalkScript runs once.
 * For each line it makes the row key, stores the running component size and clears the line's
 * media before skipping commented lines; component and media-block lines only change the
 * WalkState, lines whose command a plug-in registers go to the plug-in hook when there is one, and
 * the remaining known commands go to their InstallCommand's compile function through a
 * LineCompilation. A guard object copies the excluded media blocks back into the project whether
 * the walk returns or throws.
 */
#include "msidb/script_walk.h"

#include "msidb/build_reporter.h"
#include "msidb/install_command.h"
#include "msidb/line_compilation.h"
#include "plugins/plugin_hook.h"
#include "msidb/walk_state.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "plugins/plugin_lists.h"
#include "project/booleans.h"
#include "project/field_lookup.h"
#include "project/text_list.h"
#include "project/row_keys.h"
#include "platform/ascii_case.h"

#include <set>
#include <string>

namespace ziv {

namespace {

constexpr const char* kCommented = "C";
constexpr const char* kGetComponentState = "Get Component State";
constexpr const char* kWebMediaBlock = "Web Media Block";
constexpr const char* kMediaRequired =
    "At least one Web Media Block must be defined before installation commands that may "
    "require media";
constexpr const char* kBuiltPluginAction = "Built plug-in action ";

class Walker {
 public:
  explicit Walker(const ScriptWalkContext& context)
      : context_(context),
        project_(context.project),
        fields_(context.project.compiledParams),
        state_(context.walk) {}

  void Run() {
    const int lineCount = project_.scriptCommands.Count();
    // The media list runs parallel to the script; a loader that left it short must
    // not make the walk fail.
    while (project_.scriptMedia.Count() < lineCount) project_.scriptMedia.Add(std::string());
    for (int i = 0; i < lineCount; ++i) CompileLine(i);
    // After the last line the running size of the component still current is written into its
    // total; the per-line store only saves bytes counted before that line.
    state_.StoreRunningSize();
  }

 private:
  void CompileLine(int i) {
    try {
      CompileLineFields(i);
    } catch (const ListIndexError& error) {
      // A parameter block that ends too early: say which line it belongs to.
      throw Error(std::string(error.what()) + " reading script line " + std::to_string(i + 1) +
                  " (" + project_.scriptCommands.At(i) + ", key " + project_.scriptKeys.At(i) +
                  ")");
    }
  }

  void CompileLineFields(int i) {
    // The row key is generated for every line, including commented ones and ones with unknown
    // commands, before anything can return.
    const std::string rowKey = context_.rowKeys.Generate(project_, fields_, i);
    // Storing here, before a Get Component State line switches components, keeps the previous
    // component's bytes; EnterComponent itself does not store them.
    state_.StoreRunningSize();
    project_.scriptMedia.At(i).clear();
    context_.reporter.CheckAbort();
    if (project_.scriptStates.At(i) == kCommented) return;

    const std::string& command = project_.scriptCommands.At(i);
    const std::string& key = project_.scriptKeys.At(i);
    if (command == kGetComponentState) {
      state_.EnterComponent(UpperCaseAscii(fields_.Field(key, 1)));
      return;
    }
    if (command == kWebMediaBlock) {
      EnterWebMediaBlock(fields_.Field(key, 1), fields_.Field(key, 3));
      return;
    }
    // Plug-in actions are looked up before built-in commands, so a plug-in registered under a
    // built-in name wins.
    const int plugin = context_.plugins.FindAction(command);
    if (plugin >= 0) {
      if (FindInstallCommand(command) != nullptr) NoteTakeOver(plugin, command);
      CompilePluginLine(i, plugin, fields_.Field(key, 1));
      return;
    }
    // A command known to neither list gets nothing beyond its row key.
    if (const InstallCommand* entry = FindInstallCommand(command)) {
      CompileInstallCommand(i, *entry, rowKey);
    }
  }

  void EnterWebMediaBlock(const std::string& name, const std::string& keepOut) {
    // An empty block name selects the offline folder and always excludes it, whatever field 3
    // says.
    if (name.empty()) {
      state_.SetCurrentMediaFolder(kOfflineMediaFolder);
      state_.ExcludeWebMediaBlock(kOfflineMediaFolder);
      return;
    }
    state_.SetCurrentMediaFolder(name + "\\");
    if (TextToBool(keepOut)) state_.ExcludeWebMediaBlock(state_.CurrentMediaFolder());
  }

  // The current media folder for a line that needs media; there must be one.
  void AssignMedia(int i) {
    const std::string& media = state_.CurrentMediaFolder();
    if (media.empty()) throw Error(kMediaRequired);
    project_.scriptMedia.At(i) = media;
  }

  // A registration can shadow a built-in command by its action name; the author should
  // learn that from the log, once per command.
  void NoteTakeOver(int plugin, const std::string& command) {
    if (!takenOver_.insert(command).second) return;
    context_.reporter.PostLine("The plug-in " + context_.plugins.PlugInLibraries.At(plugin) +
                               " takes over the built-in command " + command);
  }

  void CompilePluginLine(int i, int plugin, const std::string& firstField) {
    if (context_.pluginHook == nullptr) return;
    const std::string& library = context_.plugins.PlugInLibraries.At(plugin);
    // The plug-in's data folder is built from the database's folder, not from OutputFolder():
    // after "data/" come the current media folder in host form, the library's file name and a
    // separator.
    const std::string dataFolder = ExtractFileDir(ToHostPath(context_.databasePath)) + "data/" +
                                   ToHostPath(state_.CurrentMediaFolder()) +
                                   ExtractFileName(library) + kPathSeparator;
    ForceDirectories(dataFolder);
    // Media is assigned only when the hook reports the line uses it, and then a media block must
    // already be open or AssignMedia raises.
    if (context_.pluginHook->CompileTime(library, context_.database, firstField, dataFolder)) {
      AssignMedia(i);
    }
    context_.reporter.PostLine(kBuiltPluginAction + project_.scriptCommands.At(i));
    context_.reporter.CheckAbort();
  }

  void CompileInstallCommand(int i, const InstallCommand& entry, const std::string& rowKey) {
    // Media is checked before the LineCompilation is made, so a line that needs media without a
    // preceding Web Media Block fails before anything is written for it.
    if (entry.Has(kNeedsMedia)) AssignMedia(i);
    LineCompilation line(context_, fields_, state_, i, rowKey);
    if (!entry.Has(kRunsCommonStepsItself)) line.RunCommonSteps();
    entry.compile(line);
    if (entry.Has(kAbortCheckAfter)) context_.reporter.CheckAbort();
  }

  const ScriptWalkContext& context_;
  ProjectData& project_;
  FieldLookup fields_;
  WalkState& state_;
  std::set<std::string> takenOver_;
};

}  // namespace

std::string ScriptWalkContext::OutputFolder() const {
  // A set output folder gets a trailing separator; otherwise the database's own folder is used as
  // ExtractFileDir gives it.
  if (!outputFolder.empty()) return WithTrailingSeparator(ToHostPath(outputFolder));
  return ExtractFileDir(ToHostPath(databasePath));
}

void WalkScript(const ScriptWalkContext& context) {
  // The pipeline also reads the excluded blocks from the project's media list; it is kept
  // equal to the walk state's list however the walk ends.
  struct MirrorExcludedBlocks {
    const ScriptWalkContext& context;
    ~MirrorExcludedBlocks() {
      context.project.mediaFolders = TextList(context.walk.ExcludedWebMediaBlocks());
    }
  } mirror{context};
  Walker(context).Run();
}

}  // namespace ziv
