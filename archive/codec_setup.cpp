#include "archive/codec_setup.h"

#include <array>

#include "libs/sevenzip/sevenzip.h"
#include "platform/paths.h"
#include "platform/registry_store.h"

namespace ziv {

void SetupCodecs() noexcept {
  try {
    // The library prefers the recorded folder while it holds the program, so recording
    // the folder of the program it finds keeps a good value and replaces a stale one.
    std::array<char, 4096> program{};
    if (GetArchiveProgramPath(program.data(), static_cast<int32_t>(program.size())) == 0) return;
    const std::string folder = ExtractFileDir(program.data());
    RegistryStore registry(RegistryStore::DefaultPath());
    registry.Load();
    const auto recorded = registry.GetValue(VEL_CODEC_REGISTRY_KEY, VEL_CODEC_REGISTRY_VALUE);
    if (recorded && WithTrailingSeparator(ToHostPath(*recorded)) == folder) return;
    registry.SetValue(VEL_CODEC_REGISTRY_KEY, VEL_CODEC_REGISTRY_VALUE, folder);
    registry.Save();
  } catch (...) {
    // Start-up goes on without the value; the library then searches PATH itself.
  }
}

}  // namespace ziv
