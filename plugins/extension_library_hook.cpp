#include "plugins/extension_library_hook.h"

#include "libs/kext/kext.h"
#include "platform/error.h"

namespace ziv {

bool ExtensionLibraryHook::CompileTime(const std::string& libraryPath, std::uint32_t database,
                                       const std::string& firstField,
                                       const std::string& dataFolder) {
  // Cleared before every call: a plug-in that leaves it alone asks for no media, whatever
  // the line before it asked.
  std::uint8_t needsMedia = 0;
  constexpr std::uint8_t kInBuild = 1;
  const std::uint32_t result = ext_Plug_CompileTime(
      libraryPath.c_str(), database, firstField.c_str(), dataFolder.c_str(), kInBuild, &needsMedia);
  if (result != EXT_PLUG_OK) throw Error(ext_Plug_LastErrorText());
  return needsMedia != 0;
}

}  // namespace ziv
