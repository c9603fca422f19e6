// Start-up step that records where the 7-Zip program lives, in the codec registry value
// that the archive library looks at first.
#pragma once

namespace ziv {

// Keeps a recorded folder that still holds the program; else records the folder of the
// one found in PATH. Never reports anything: a failure only leaves the value unwritten.
void SetupCodecs() noexcept;

}  // namespace ziv
