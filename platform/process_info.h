// Facts about the running process: its program folder and processor affinity.
#pragma once

#include <string>

namespace ziv {

// Folder of the running executable (symlinks followed), with a trailing separator.
std::string ProgramFolder();

// Restricts the process to the first processor it may run on; silently does
// nothing where the system does not support it.
void RestrictToFirstProcessor();

// The temporary folder (TMPDIR or /tmp), created when missing, with a trailing separator.
std::string TempFolder();

}  // namespace ziv
