// Runs the patch wizard, a shared library in the program folder loaded by name.
#pragma once

#include <cstdint>
#include <string>

namespace ziv {

// The wizard's result (not examined by the flow). Raises "Unable to create patch
// database [the patch wizard library could not be loaded: <reason>]" when the library
// or its entry cannot be loaded.
uint32_t CreatePatchPackage(const std::string& programFolder, const std::string& propertiesPath,
                            const std::string& patchPath, const std::string& logPath,
                            void* statusParent, const std::string& tempFolder,
                            bool removeTempFolder);

}  // namespace ziv
