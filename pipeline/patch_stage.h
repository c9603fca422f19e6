// The patch branch of the build thread: the patch flow run for the session.
#pragma once

namespace ziv {

class BuildSession;

// After the upgraded package is built and the session is in the patch folder.
void RunPatchStage(BuildSession& session);

}  // namespace ziv
