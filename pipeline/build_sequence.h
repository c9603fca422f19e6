// The stages of one build in their fixed order, for the build type the session holds.
#pragma once

#include <string>

namespace ziv {

class BuildSession;
class ReplaceableStages;
struct ProjectData;

// Runs every stage; raises ziv::Error with the message of the first that fails.
void RunBuildSequence(BuildSession& session, ReplaceableStages& stages);

// File name of the installer database: the output base name, else the project file's
// base name, else "untitled", each with ".msi".
std::string InstallerDatabaseName(const ProjectData& project);

}  // namespace ziv
