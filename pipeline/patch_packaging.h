// The patch executable (build type 3): the patch package with the upgraded setup's
// launcher files, packed behind the SFX stub in the patch folder.
#pragma once

namespace ziv {

class BuildSession;

// Runs after the patch flow, on the session's patch package; the session's setup
// executable becomes the patch executable.
void PackagePatch(BuildSession& session);

}  // namespace ziv
