// The runtime support archive: the project's dialog and support files, translations and
// plug-in run-time files, stored (level "0", never encrypted) next to the setup.
#pragma once

#include <string>
#include <vector>

namespace ziv {

class BuildSession;

// The files to pack, in their order. Copies the "shared." translations into the project
// folder and the project's setup.bmp into the build folder on the way.
std::vector<std::string> CollectSupportFiles(BuildSession& session);

// Packs the archive into the build folder as "runtime.7zip"; raises "Unable to build
// runtime files: " + reason when it was not made.
void BuildRuntimeArchive(BuildSession& session);

// Moves it to base(E) + ".res" (or "vel.res" for build type 4).
void PlaceRuntimeArchive(BuildSession& session);

}  // namespace ziv
