// Reading and writing the 8-bit line-oriented text files of projects and deliverables.
#pragma once

#include <string>
#include <vector>

namespace ziv {

// Lines of an 8-bit text file, ended by CR LF or LF; a final line without an end
// counts. Raises ziv::Error for a missing, unreadable or binary file, or a folder.
std::vector<std::string> ReadTextLines(const std::string& path);

// Writes the lines each ended by CR LF, the form the setup reads.
void WriteTextLinesCrLf(const std::string& path, const std::vector<std::string>& lines);

}  // namespace ziv
