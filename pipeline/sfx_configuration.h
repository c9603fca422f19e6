// "sfx.txt": the text between the SFX stub and its archive that names the program the
// stub runs once it has unpacked the archive.
#pragma once

#include <string>

namespace ziv {

inline constexpr const char* kSfxConfigurationFile = "sfx.txt";

// Writes the three lines naming programName (a file name). Raises ziv::Error when the
// name holds a double quote or a line break, which would break its line.
void WriteSfxConfiguration(const std::string& path, const std::string& programName);

}  // namespace ziv
