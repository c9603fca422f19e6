// The setup engine library beside the setup executable, with the translation of the
// project's language appended to it.
#pragma once

namespace ziv {

class BuildSession;

void PlaceEngineLibrary(BuildSession& session);

}  // namespace ziv
