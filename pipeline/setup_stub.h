// The setup stub of a build: a working copy of the program folder's stub with the
// project's icon and version strings and without base relocations.
#pragma once

#include <string>

namespace ziv {

class BuildSession;
struct ProjectData;

// Path of the project's icon file when its support files list one; else empty.
std::string ProjectIconPath(const ProjectData& project, const std::string& projectFolder);

// Writes the product's version strings into an executable (failures are not reported).
void WriteProductVersionStrings(const ProjectData& project, const std::string& executable);

// Makes the working copy in the session's working folder and returns its path.
std::string PrepareSetupStub(BuildSession& session);

}  // namespace ziv
