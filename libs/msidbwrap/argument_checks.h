// The refusals of arguments that the rows of a call cannot take (result code 2).
#pragma once

#include <string>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {

[[noreturn]] inline void InvalidArgument(const std::string& message) {
  throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, message);
}

inline void Require(const std::string& text, const char* what) {
  if (text.empty()) InvalidArgument(std::string("empty ") + what);
}

}  // namespace ziv::msidbwrap
