/*
 * Builds a ProjectData from a project file. It reads the project file's fixed sequence of lines
 * into the settings and file lists, then the main script's five parallel lists. Next it replaces
 * "Include Script" lines with the lines of the scripts they name, merges command-line values into
 * the settings and compiles the script through the project's compile pass. LoadProject runs these
 * steps in that order; ReleaseProject undoes the compile and then empties every list. Both files
 * are read through LineCursor, whose lists end at a "$" line, and failures are raised as
 * ziv::Error.
 */
#include "project/project_loader.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "project/build_type.h"
#include "project/booleans.h"
#include "project/compile_pass.h"
#include "platform/ascii_case.h"
#include "project/text_primitives.h"

namespace ziv {

std::string InvalidProjectBuildTypeText(std::int32_t buildType) {
  return "Invalid build type " + std::to_string(buildType) +
         " in the project file: 0 to 4 are known";
}

namespace {

// Ends each list in both files, so no list item can be the text "$".
constexpr std::string_view kListEnd = "$";
// Relative to the program folder; ResolveIncludeScriptEntry tries it only after the project
// folder.
constexpr std::string_view kRuntimesFolder = "runtimes/";

// Reads the lines of a project or script file in order; past the end every line is empty.
class LineCursor {
 public:
  explicit LineCursor(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  [[nodiscard]] bool AtEnd() const { return next_ >= lines_.size(); }

  // Moves the line out, so each line is read once. Past the end it yields empty text, so a file
  // cut short leaves its remaining required fields empty rather than failing in this call.
  std::string Next() { return AtEnd() ? std::string() : std::move(lines_[next_++]); }

  // A list runs up to its "$" line, or to the end of the file when that is missing.
  TextList ReadList() {
    TextList list;
    while (!AtEnd()) {
      std::string line = Next();
      // The "$" line is consumed but not added. When it is missing, the list swallows every
      // remaining line and all later reads come back empty.
      if (line == kListEnd) break;
      list.Add(std::move(line));
    }
    return list;
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

// Beside the project file first, then among the program's runtime scripts; an entry
// found in neither place is kept as written.
std::string ResolveIncludeScriptEntry(const std::string& entry, const std::string& projectFolder,
                                      const std::string& programFolder) {
  // An absolute entry names its file already; putting a folder in front would only
  // find a different file.
  if (HasDrivePart(entry)) return entry;
  // Tried first, so a file beside the project shadows a runtime script of the same name.
  const std::string besideProject = ToHostPath(projectFolder + entry);
  if (FileExists(besideProject)) return besideProject;
  const std::string inRuntimes =
      ToHostPath(WithTrailingSeparator(programFolder) + std::string(kRuntimesFolder) + entry);
  if (FileExists(inRuntimes)) return inRuntimes;
  // An unresolved entry stays as written, and include expansion later opens it by that text.
  return entry;
}

// The reads follow the file's line order exactly. Adding, dropping or reordering one read shifts
// every later field, including the optional groups at the end.
void ReadProjectFile(ProjectData& project, const std::string& projectFolder,
                     const std::string& programFolder) {
  LineCursor file(ReadTextLines(project.projectFilePath));
  TProjectStruct& s = project.settings;

  const std::string scriptLine = file.Next();
  // A script line with no folder part names a file in the project folder; one with a folder part
  // is used as written.
  project.scriptFilePath =
      ToHostPath(ExtractFileDir(scriptLine).empty() ? projectFolder + scriptLine : scriptLine);
  project.dialogFiles = file.ReadList();
  project.supportFiles = file.ReadList();
  file.ReadList();  // two lists the build does not use
  file.ReadList();

  s.buildType = ParseInt32(file.Next());
  // Any other number would build into the bare "Release" folder, clearing the other
  // build types' deliverables, under no deployment type.
  if (s.buildType < static_cast<std::int32_t>(BuildType::kFolderLayout) ||
      s.buildType > static_cast<std::int32_t>(BuildType::kUnnamed)) {
    throw Error(InvalidProjectBuildTypeText(s.buildType));
  }
  s.compressionLevel = file.Next();
  s.useDefaultBuildFolder = TextToBool(file.Next());
  s.customBuildFolder = file.Next();
  s.manufacturer = file.Next();
  s.productName = file.Next();
  s.productValueA = file.Next();
  s.productValueB = file.Next();
  s.productVersion = file.Next();
  s.language = file.Next();
  s.summaryTitle = file.Next();
  s.summarySubject = file.Next();
  s.summaryAuthor = file.Next();
  s.summaryComments = file.Next();
  s.revisionCode = file.Next();
  // One line per element of runtimeValues, in element order.
  for (std::string& value : s.runtimeValues) value = file.Next();
  s.debugBuild = TextToBool(file.Next());
  s.outputBaseName = file.Next();
  s.reservedFlag = TextToBool(file.Next());

  // Optional groups, added by later versions of the authoring tool. A group missing
  // from the file keeps the defaults of the fresh settings record.
  if (!file.AtEnd()) {
    // AtEnd is checked only before each group, so a group cut short reads its remaining fields as
    // empty text.
    s.codeSigning = TextToBool(file.Next());
    s.signingCertificateFile = file.Next();
    s.signingKeyFile = file.Next();
    s.signingTimestampAddress = file.Next();
    s.signingInformationAddress = file.Next();
  }
  // Read from the file here; MergeCommandLineValues later puts the command-line entries in front
  // of it.
  if (!file.AtEnd()) s.compilerVariables = file.Next();
  if (!file.AtEnd()) project.mergeModules = file.ReadList();
  if (!file.AtEnd()) project.patchReferences = file.ReadList();
  if (!file.AtEnd()) {
    s.patchDisplayName = file.Next();
    s.patchDescription = file.Next();
    s.patchClassification = file.Next();
    s.includeWholeFilesOnly = TextToBool(file.Next());
    s.upgradeTargetFlag = TextToBool(file.Next());
    s.optimizeForLargeFiles = TextToBool(file.Next());
    s.allowRemoval = TextToBool(file.Next());
    s.recordCreationTime = TextToBool(file.Next());
    s.keepTemporaryFolder = TextToBool(file.Next());
  }
  if (!file.AtEnd()) s.runtimeFlag = TextToBool(file.Next());
  if (!file.AtEnd()) {
    s.encrypt = TextToBool(file.Next());
    s.password = file.Next();
  }
  if (!file.AtEnd()) {
    // Each include entry is resolved to a path now, at load time, against the project and program
    // folders.
    for (const std::string& entry : file.ReadList()) {
      project.includeScripts.Add(ResolveIncludeScriptEntry(entry, projectFolder, programFolder));
    }
  }
}

void MergeCommandLineValues(TProjectStruct& settings, const LoadRequest& request) {
  // Example: request "A=1" and file "A=2,B=3" give "A=1,A=2,B=3", so #A# becomes 1.
  if (!request.compilerVariables.empty()) {
    // Command-line entries come first, so they win during substitution.
    settings.compilerVariables = settings.compilerVariables.empty()
                                     ? request.compilerVariables
                                     : request.compilerVariables + "," + settings.compilerVariables;
  }
  if (!request.language.empty()) settings.language = request.language;
  // A command-line password turns encryption on even when the project file left it off.
  if (!request.password.empty()) {
    settings.password = request.password;
    settings.encrypt = true;
  }
}

// Compiles the script lines' parameters as a one-list collection. On failure the parameters move
// back into scriptParams and the collection is left empty before the message is raised. On success
// the compiled collection replaces it and scriptParams gets a copy of its first list, so both hold
// the substituted text.
void CompileScript(ProjectData& project) {
  project.compiledParams.clear();
  // Moved rather than copied since the parameter list can be large; the failure branch below moves
  // it back.
  project.compiledParams.push_back(std::move(project.scriptParams));
  ParamCollection compiled;
  std::string message;
  const TProjectStruct& s = project.settings;
  const int result = project.compilePass.Compile(
      project.compiledParams, project.scriptCommands, project.scriptKeys, s.language, s.buildType,
      message, compiled, s.compilerVariables, project.scriptStates);
  if (result != CompilePass::kSucceeded) {
    project.scriptParams = std::move(project.compiledParams.front());
    project.compiledParams.clear();
    throw Error(message);
  }
  project.compiledParams = std::move(compiled);
  project.scriptParams = project.compiledParams.front();
}

// --- include expansion -------------------------------------------------------------

// Which include produced a script line: a chain of script files back to the main one.
struct IncludeOrigin {
  std::string path;
  int parent;  // index into the origins, -1 for the main script
};

// Finds the include lines' keys among the parameter lines (letter case ignored, highest
// index) and stays up to date while lines are appended, so one pass is linear.
class IncludeKeyIndex {
 public:
  // Only the include keys are entries of the map, so noting any other line is a lookup miss; a key
  // with no matching line stays at -1.
  IncludeKeyIndex(const TextList& params, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) highest_.emplace(key, -1);
    for (int i = 0; i < params.Count(); ++i) Note(params.Lines()[static_cast<std::size_t>(i)], i);
  }
  // Lines must be noted in rising index order.
  void Note(std::string_view line, int index) {
    // The transparent hash and equality let a string_view be looked up without building a string.
    const auto found = highest_.find(line);
    // Overwritten on each match, so with rising indices the entry ends at the highest one.
    if (found != highest_.end()) found->second = index;
  }
  [[nodiscard]] int Find(std::string_view key) const {
    const auto found = highest_.find(key);
    return found == highest_.end() ? -1 : found->second;
  }

 private:
  struct CaseInsensitiveHash {
    using is_transparent = void;
    // FNV-1a over the upper-cased bytes, so keys equal ignoring case get the same hash, as the
    // equality below requires.
    std::size_t operator()(std::string_view text) const {
      std::size_t hash = 14695981039346656037ull;
      for (char c : text)
        hash = (hash ^ static_cast<unsigned char>(UpperAscii(c))) * 1099511628211ull;
      return hash;
    }
  };
  struct CaseInsensitiveEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
      return SameTextIgnoreCase(a, b);
    }
  };
  std::unordered_map<std::string, int, CaseInsensitiveHash, CaseInsensitiveEqual> highest_;
};

std::string ResolveIncludeName(const TextList& includeScripts, const std::string& name) {
  // Searched from the last entry back, so a later entry with the same base name wins; a name
  // matching no entry is returned as the path itself.
  for (int i = includeScripts.Count() - 1; i >= 0; --i) {
    const std::string& entry = includeScripts.Lines()[static_cast<std::size_t>(i)];
    if (SameTextIgnoreCase(ExtractBaseName(entry), name)) return entry;
  }
  return name;
}

// Example: with origins main (parent -1) and a (parent 0), origin 1 and last "main" give "main ->
// a -> main".
std::string DescribeChain(const std::vector<IncludeOrigin>& origins, int origin,
                          const std::string& last) {
  std::vector<std::string> chain{last};
  // Walks from the given origin up to the main script; the chain is then written from main
  // outward.
  for (int at = origin; at >= 0; at = origins[static_cast<std::size_t>(at)].parent) {
    chain.push_back(origins[static_cast<std::size_t>(at)].path);
  }
  std::string text;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!text.empty()) text += " -> ";
    text += *it;
  }
  return text;
}

void AppendLines(TextList& to, const TextList& from) {
  // Copies, since a cached included file may be expanded again at another include line.
  to.Lines().insert(to.Lines().end(), from.Lines().begin(), from.Lines().end());
}

}  // namespace

// The five lists come in this fixed order. The parameter list has its own length, but keys, states
// and media must match the command count, one entry per script line.
ScriptFileLists ReadScriptFile(const std::string& path) {
  LineCursor file(ReadTextLines(path));
  ScriptFileLists lists;
  lists.commands = file.ReadList();
  lists.keys = file.ReadList();
  lists.params = file.ReadList();
  lists.states = file.ReadList();
  lists.media = file.ReadList();
  const int count = lists.commands.Count();
  if (lists.keys.Count() != count || lists.states.Count() != count ||
      lists.media.Count() != count) {
    throw Error("Script file \"" + path + "\" is damaged: it holds " + std::to_string(count) +
                " commands, " + std::to_string(lists.keys.Count()) + " keys, " +
                std::to_string(lists.states.Count()) + " line states and " +
                std::to_string(lists.media.Count()) + " media entries");
  }
  return lists;
}

// Each round replaces every include line present with the lines of the file it names. Lines
// brought in may include further scripts, which the next round expands. lineOrigin gives each
// line's index into origins, with 0 for the main script. The cycle check keeps the rounds finite,
// since no chain can repeat a file.
void ExpandIncludeScripts(ProjectData& project) {
  std::vector<IncludeOrigin> origins{{project.scriptFilePath, -1}};
  std::vector<int> lineOrigin(static_cast<std::size_t>(project.scriptCommands.Count()), 0);
  // Kept across rounds; std::map nodes do not move on insertion, so the pointers stored in
  // expansions stay valid while more files are read.
  std::map<std::string, ScriptFileLists> readFiles;  // an include used twice is read once

  for (;;) {
    const std::vector<std::string>& commands = project.scriptCommands.Lines();
    std::vector<int> includeLines;
    for (int i = static_cast<int>(commands.size()) - 1; i >= 0; --i) {
      if (commands[static_cast<std::size_t>(i)] == kCommandIncludeScript) includeLines.push_back(i);
    }
    if (includeLines.empty()) return;

    // Lines are replaced from the last to the first, and the included parameters are
    // appended in that order; the new lists are then built in one forward sweep.
    std::vector<std::string> includeKeys;
    for (const int line : includeLines) includeKeys.push_back(project.scriptKeys.At(line));
    // Built once per round; included parameters appended below are noted, so a later Find sees
    // them too.
    IncludeKeyIndex keyIndex(project.scriptParams, includeKeys);
    struct Expansion {
      const ScriptFileLists* lists;
      int origin;
    };
    std::unordered_map<int, Expansion> expansions;
    for (const int line : includeLines) {
      const std::string& key = project.scriptKeys.At(line);
      const int keyAt = keyIndex.Find(key);
      // The include name is the line right after the key line, so that line has to exist.
      if (keyAt < 0 || keyAt + 1 >= project.scriptParams.Count()) {
        throw Error("The \"Include Script\" line with key \"" + key +
                    "\" has no include name: its parameter block is missing");
      }
      const std::string name = project.scriptParams.At(keyAt + 1);
      const std::string path = ResolveIncludeName(project.includeScripts, name);
      // The include line's own origin; the lines it brings in become its children.
      const int parent = lineOrigin[static_cast<std::size_t>(line)];
      const std::string hostPath = ToHostPath(path);
      // Walks the chain from this include line up to the main script. Meeting the target path
      // there means a cycle: if main includes a and a includes main, the message reads "main -> a
      // -> main".
      for (int at = parent; at >= 0; at = origins[static_cast<std::size_t>(at)].parent) {
        if (origins[static_cast<std::size_t>(at)].path == hostPath) {
          throw Error("Include script \"" + name +
                      "\" includes itself: " + DescribeChain(origins, parent, hostPath));
        }
      }
      auto cached = readFiles.find(hostPath);
      if (cached == readFiles.end())
        cached = readFiles.emplace(hostPath, ReadScriptFile(path)).first;
      const ScriptFileLists& included = cached->second;

      // Included parameters join the one shared parameter list, where the included lines' keys are
      // looked up later.
      for (const std::string& paramLine : included.params) {
        project.scriptParams.Add(paramLine);
        keyIndex.Note(paramLine, project.scriptParams.Count() - 1);
      }
      // A new origin for each include line, even when the file came from the cache, so each
      // occurrence keeps its own chain.
      origins.push_back({hostPath, parent});
      expansions.emplace(line, Expansion{&included, static_cast<int>(origins.size()) - 1});
    }

    ScriptFileLists expanded;
    std::vector<int> expandedOrigin;
    // Each include line is dropped and its included lines take its place, all tagged with that
    // include's origin; other lines move over with their origin unchanged.
    for (int i = 0; i < project.scriptCommands.Count(); ++i) {
      const auto expansion = expansions.find(i);
      if (expansion == expansions.end()) {
        // Moving out is harmless here because the old lists are replaced by the new ones right
        // after the sweep.
        expanded.commands.Add(std::move(project.scriptCommands.At(i)));
        expanded.keys.Add(std::move(project.scriptKeys.At(i)));
        expanded.states.Add(std::move(project.scriptStates.At(i)));
        expanded.media.Add(std::move(project.scriptMedia.At(i)));
        expandedOrigin.push_back(lineOrigin[static_cast<std::size_t>(i)]);
        continue;
      }
      const ScriptFileLists& included = *expansion->second.lists;
      AppendLines(expanded.commands, included.commands);
      AppendLines(expanded.keys, included.keys);
      AppendLines(expanded.states, included.states);
      AppendLines(expanded.media, included.media);
      expandedOrigin.insert(expandedOrigin.end(),
                            static_cast<std::size_t>(included.commands.Count()),
                            expansion->second.origin);
    }
    // scriptParams is not rebuilt here; it grew in place while the includes were read.
    project.scriptCommands = std::move(expanded.commands);
    project.scriptKeys = std::move(expanded.keys);
    project.scriptStates = std::move(expanded.states);
    project.scriptMedia = std::move(expanded.media);
    lineOrigin = std::move(expandedOrigin);
  }
}

void LoadProject(ProjectData& project, const LoadRequest& request) {
  // A fresh record also resets the compile pass, so a reloaded project compiles again.
  project = ProjectData{};
  project.projectFilePath = request.projectPath;
  const std::string projectFolder = ExtractFileDir(request.projectPath);
  ReadProjectFile(project, projectFolder, request.programFolder);

  ScriptFileLists script = ReadScriptFile(project.scriptFilePath);
  project.scriptCommands = std::move(script.commands);
  project.scriptKeys = std::move(script.keys);
  project.scriptParams = std::move(script.params);
  project.scriptStates = std::move(script.states);
  project.scriptMedia = std::move(script.media);

  // Expansion comes before compiling so included lines are compiled too, and the merge comes
  // before compiling so command-line variables and language take part.
  ExpandIncludeScripts(project);
  MergeCommandLineValues(project.settings, request);
  CompileScript(project);
}

void ReleaseProject(ProjectData& project) {
  // Release restores the command names into scriptCommands, so it has to run before that list is
  // cleared.
  project.compilePass.Release(project.compiledParams, project.scriptCommands);
  project.scriptCommands.Clear();
  project.scriptKeys.Clear();
  project.scriptStates.Clear();
  project.scriptMedia.Clear();
  project.scriptParams.Clear();
  project.dialogFiles.Clear();
  project.supportFiles.Clear();
  project.mergeModules.Clear();
  project.patchReferences.Clear();
  project.includeScripts.Clear();
  project.mediaFolders.Clear();
  project.compiledParams.clear();
}

}  // namespace ziv
