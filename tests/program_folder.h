// A program folder for tests that build: the kit's stubs, engine library, translations
// and signing tools copied from the build tree's program folder into a test's own folder.
#pragma once

#include <filesystem>
#include <string>

namespace ziv::testing {

// True when the kit was built (configured with ZIV_KIT).
inline bool KitBuilt() {
  return std::filesystem::exists(std::string(ZIV_PROGRAM_DIR) + "/interop/velstub.exe");
}

// Copies the kit into folder (trailing '/').
inline void CopyKitInto(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path kit = ZIV_PROGRAM_DIR;
  for (const char* entry :
       {"interop", "trans", "runtimes", "authenticode", "dependent.exe", "actex.dll"}) {
    if (!fs::exists(kit / entry)) continue;
    fs::copy(kit / entry, fs::path(folder) / entry,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }
}

}  // namespace ziv::testing
