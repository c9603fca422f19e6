// The setup executable: the prepared setup stub followed by the setup data list.
#pragma once

#include <string>

namespace ziv {

class BuildSession;
struct ProjectData;
struct TProjectStruct;

// The output base name, else the project file's base name, else "untitled", with ".exe".
std::string SetupExecutableName(const ProjectData& project);

// True when the compiler variables ask for deliverables without stubs ("NOEXE=TRUE",
// exactly so, anywhere in their text).
bool NoExeRequested(const TProjectStruct& settings);

// Creates the session's setup executable from the stub copy and the setup data list.
void WriteSetupExecutable(BuildSession& session, const std::string& stubCopy);

}  // namespace ziv
