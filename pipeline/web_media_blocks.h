// Web media blocks (build type 2): every block folder below "data" that is not kept in
// the setup archive is packed into an archive of its own beside the setup executable.
#pragma once

#include <string>
#include <vector>

namespace ziv {

class BuildSession;

struct WebMediaBlock {
  std::string folder;       // the block's folder on disk, trailing separator
  std::string name;         // its last folder name, lower case, without extension
  std::string archiveName;  // name + ".7zip"
};

// The blocks in script order, each once (letter case ignored), without the excluded
// ones and without blocks whose folder holds nothing (no folder was made for them).
// Raises ziv::Error for a block name that cannot be packed safely.
std::vector<WebMediaBlock> WebMediaBlockCandidates(const BuildSession& session);

// Packs every candidate, moves its archive into the build folder and removes its folder.
void PackWebMediaBlocks(BuildSession& session);

}  // namespace ziv
