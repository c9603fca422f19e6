// The SFX stub that heads single-file and patch executables: a working copy of the
// program folder's stub with the project's icon, messages and version strings.
#pragma once

#include <string>

namespace ziv {

class BuildSession;

// Makes the working copy in the session's working folder and returns its path.
std::string PrepareSfxStub(BuildSession& session);

}  // namespace ziv
