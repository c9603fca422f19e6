// Finds the 7-Zip program: in the folder that the codec registry value names when it
// holds one, else in PATH.
#pragma once

#include <optional>
#include <string>

namespace ziv::sevenzip {

// The folder recorded under the codec registry key, with its trailing separator, when
// the value exists (whether or not it holds the program); unreadable registry: none.
std::optional<std::string> RecordedProgramFolder();

std::optional<std::string> LocateProgram();

// The text for a missing program: what was searched and which package provides it.
std::string MissingProgramText();

}  // namespace ziv::sevenzip
