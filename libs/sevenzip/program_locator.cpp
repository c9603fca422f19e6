/*
 * Decides where the 7-Zip program lives and how to report its absence. LocateProgram tries the
 * folder recorded in the registry file first and then PATH. MissingProgramText names those same
 * places in the same order, so the message matches the search that failed.
 */
#include "libs/sevenzip/program_locator.h"

#include <exception>

#include "libs/sevenzip/sevenzip.h"
#include "platform/child_process.h"
#include "platform/paths.h"
#include "platform/registry_store.h"

namespace ziv::sevenzip {

std::optional<std::string> RecordedProgramFolder() {
  try {
    RegistryStore registry(RegistryStore::DefaultPath());
    registry.Load();
    auto folder = registry.GetValue(VEL_CODEC_REGISTRY_KEY, VEL_CODEC_REGISTRY_VALUE);
    if (!folder || folder->empty()) return std::nullopt;
    return WithTrailingSeparator(ToHostPath(*folder));
  } catch (const std::exception&) {
    return std::nullopt;  // a damaged registry file must not stop the search in PATH
  }
}

std::optional<std::string> LocateProgram() {
  if (const auto folder = RecordedProgramFolder()) {
    const std::string candidate = *folder + VEL_PROGRAM_NAME;
    // The recorded folder wins only when the program there is executable; otherwise the search
    // falls through to PATH.
    if (IsExecutableFile(candidate)) return candidate;
  }
  return FindProgramOnPath(VEL_PROGRAM_NAME);
}

std::string MissingProgramText() {
  std::string where = "in PATH";
  if (const auto folder = RecordedProgramFolder()) where = "in " + *folder + " or " + where;
  return "the 7-Zip program \"" VEL_PROGRAM_NAME "\" was not found " + where +
         "; install the Debian package \"" VEL_PROGRAM_PACKAGE "\"";
}

}  // namespace ziv::sevenzip
