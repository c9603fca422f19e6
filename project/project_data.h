// The loaded project: settings, the parallel script lists, the project file lists and
// the compiled parameter collection. One instance lives from loading to the end of a run.
#pragma once

#include <string>
#include <vector>

#include "project/compile_pass.h"
#include "project/project_struct.h"
#include "project/text_list.h"

namespace ziv {

struct ProjectData {
  TProjectStruct settings;

  // One entry per script line in each of the four; one index is one script line.
  TextList scriptCommands;
  TextList scriptKeys;
  TextList scriptStates;  // "C" marks a commented-out line
  TextList scriptMedia;
  // Parameter blocks of all lines: a key line followed by the line's field values.
  TextList scriptParams;

  TextList dialogFiles;
  TextList supportFiles;
  TextList mergeModules;
  TextList patchReferences;
  TextList includeScripts;
  TextList mediaFolders;  // filled by database compilation

  ParamCollection compiledParams;
  // Loading compiles through it, the database build hands the result back, and the
  // project's release undoes the renaming.
  CompilePass compilePass;

  std::string projectFilePath;
  std::string scriptFilePath;
};

}  // namespace ziv
