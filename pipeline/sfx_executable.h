// Joining a single-file executable: the prepared SFX stub, "sfx.txt" and the archive,
// streamed one after the other so the archive is never held in memory.
#pragma once

#include <string>

namespace ziv {

class BuildSession;

// Writes "sfx.txt" naming the session's setup executable into the build folder.
void WriteSessionSfxConfiguration(BuildSession& session);

// Creates the session's setup executable anew from the prepared SFX stub, "sfx.txt"
// and the archive; withStub false writes the archive alone.
void JoinSfxExecutable(BuildSession& session, const std::string& archive, bool withStub);

}  // namespace ziv
