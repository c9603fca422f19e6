// Loading a project: the project file, its script file and include scripts, the merge of
// the command-line values and the compile pass; and releasing it at the end of a run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "project/project_data.h"
#include "project/text_list.h"

namespace ziv {

struct LoadRequest {
  std::string projectPath;
  std::string compilerVariables;  // comma text from the command line; may be empty
  std::string language;           // replaces the project's language when not empty
  std::string password;           // replaces the project's password and turns encryption on
  std::string programFolder;      // for runtimes/, trailing separator
};

inline constexpr std::string_view kCommandIncludeScript = "Include Script";

// The load error of a project file whose build type is none of the known ones.
std::string InvalidProjectBuildTypeText(std::int32_t buildType);

// Fills the project; every failure raises ziv::Error with a message for the user.
void LoadProject(ProjectData& project, const LoadRequest& request);

// Restores the command names the compile pass replaced, then frees every list.
void ReleaseProject(ProjectData& project);

// The five lists of a script or include file, each closed by "$" or the end of the file.
struct ScriptFileLists {
  TextList commands;
  TextList keys;
  TextList params;
  TextList states;
  TextList media;
};

// Reads a script or include file; the per-line lists must have equal lengths.
ScriptFileLists ReadScriptFile(const std::string& path);

// Replaces every "Include Script" line by the lines of the script it names, repeating
// until none is left. An include that reaches itself again fails the load.
void ExpandIncludeScripts(ProjectData& project);

}  // namespace ziv
