#include "archive/codec_setup.h"

#include "libs/sevenzip/sevenzip.h"
#include "platform/child_process.h"
#include "platform/paths.h"
#include "platform/registry_store.h"

namespace ziv {

void SetupCodecs() noexcept {
  try {
    RegistryStore registry(RegistryStore::DefaultPath());
    registry.Load();
    const auto recorded = registry.GetValue(VEL_CODEC_REGISTRY_KEY, VEL_CODEC_REGISTRY_VALUE);
    if (recorded && !recorded->empty() &&
        IsExecutableFile(WithTrailingSeparator(ToHostPath(*recorded)) + VEL_PROGRAM_NAME)) {
      return;
    }
    const auto program = FindProgramOnPath(VEL_PROGRAM_NAME);
    if (!program) return;
    registry.SetValue(VEL_CODEC_REGISTRY_KEY, VEL_CODEC_REGISTRY_VALUE, ExtractFileDir(*program));
    registry.Save();
  } catch (...) {
    // Start-up goes on without the value; the library then searches PATH itself.
  }
}

}  // namespace ziv
