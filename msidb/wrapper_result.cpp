/*
 * Converts wrapper result codes into Error throws, with a variant that lets a key collision pass
 * before the ordinary check.
 */
#include "msidb/wrapper_result.h"

#include <string>

#include "libs/msidbwrap/msidbwrap.h"
#include "platform/error.h"

namespace ziv {

void CheckWrapperResult(std::uint32_t result, std::string_view message) {
  if (result != MSIDBWRAP_OK) throw Error(std::string(message));
}

void CheckWrapperResultAllowingExisting(std::uint32_t result, std::string_view message) {
  if (result == MSIDBWRAP_E_KEY_COLLISION) return;
  CheckWrapperResult(result, message);
}

}  // namespace ziv
