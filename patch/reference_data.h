// Finding the installer database of an earlier release (a base package) for the patch.
#pragma once

#include <string>

namespace ziv {

class PatchFlowHost;

// The reference database of package, unpacked into workFolder when the package is a
// compressed setup; empty when the package yields none. password: the archives' password.
std::string ExtractReferenceData(PatchFlowHost& host, const std::string& package,
                                 const std::string& workFolder, const std::string& password);

// Writes what follows the PE image of executable (the largest end of a section's raw
// data) to target; false when nothing follows or the file is no PE image.
bool CopyAppendedData(const std::string& executable, const std::string& target);

}  // namespace ziv
