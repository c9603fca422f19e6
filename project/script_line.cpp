/*
 * Gathers one script line from the four parallel project lists, whose bounds-checked At raises the
 * list index error, and wraps the platform GUID call.
 */
#include "project/script_line.h"

#include "platform/guid.h"

namespace ziv {

ScriptLine ScriptLineAt(const ProjectData& project, int index) {
  return ScriptLine{index, project.scriptCommands.At(index), project.scriptKeys.At(index),
                    project.scriptStates.At(index), project.scriptMedia.At(index)};
}

std::string NewIdentifier() { return NewGuid(); }

}  // namespace ziv
