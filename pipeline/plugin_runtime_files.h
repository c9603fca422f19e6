// The run-time files of the plug-ins a script uses: copied into the project folder and
// listed, one per script line, for the runtime support archive.
#pragma once

namespace ziv {

class BuildSession;

// Fills the session's plug-in run-time file list.
void PackPlugInRuntimeFiles(BuildSession& session);

}  // namespace ziv
