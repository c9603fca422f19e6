// The single-file layouts (build types 1 and 2): the build folder packed into one
// archive behind the SFX stub, web media blocks beside it for type 2, the rest removed.
#pragma once

#include <string>
#include <vector>

namespace ziv {

class BuildSession;

struct GatheredInstall {
  std::vector<std::string> folderMasks;
  std::vector<std::string> files;
};

// What the setup archive takes from the build folder: every file directly in it, and for
// type 1 every folder, for type 2 only the offline and merge-module folders below "data".
GatheredInstall GatherInstall(const BuildSession& session);

// Deletes everything in the build folder but the setup executable and, for type 2, the
// web media block archives; never follows a link out of the folder.
void CleanUpBuildFolder(const BuildSession& session);

// The whole single-file packaging, from the setup archive to the clean-up.
void PackageSingleFile(BuildSession& session);

}  // namespace ziv
