// The clear step deletes everything below the build folder; these checks make sure that
// this never includes what the build reads.
#pragma once

#include <string>

namespace ziv {

class BuildSession;

// Raises ziv::Error, before anything is deleted, when the build folder holds the project
// file, the script, an include script, a file the project carries (dialogs, support
// files, merge modules, patch references) or the source folder of an Install Files line.
void CheckBuildFolderHoldsNoSources(const BuildSession& session);

// "The build folder X holds Y, which the build reads; nothing was deleted. ..."
std::string BuildFolderHoldsSourceText(const std::string& buildFolder, const std::string& source);

// Empties the build folder; raises naming the first entry that could not be removed.
void ClearBuildFolder(const std::string& buildFolder);

}  // namespace ziv
