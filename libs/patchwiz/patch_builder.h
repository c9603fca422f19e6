// Builds the patch a patch creation properties database describes. Catches everything:
// a failure is a log line "ERROR: " + reason, and no patch file.
#pragma once

#include <string>

namespace ziv::patchwiz {

bool CreatePatchPackage(const std::string& pcpPath, const std::string& patchPath,
                        const std::string& logPath, const std::string& tempFolder,
                        bool removeTempFolder);

}  // namespace ziv::patchwiz
