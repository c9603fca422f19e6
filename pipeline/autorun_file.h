// "autorun.inf" of the uncompressed layout: the disc's icon, label and program.
#pragma once

namespace ziv {

class BuildSession;

// Writes the build folder's autorun.inf for the session's setup executable.
void WriteAutorunFile(const BuildSession& session);

}  // namespace ziv
