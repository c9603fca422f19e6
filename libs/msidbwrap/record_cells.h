// The cells a table record is written as: the installer has no empty texts, so an empty
// text is null, and an integer column that may be null takes an optional.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "libs/msidbwrap/msi_database.h"

namespace ziv::msidbwrap {

inline Cell TextOrNull(const std::string& text) { return text.empty() ? Cell() : Cell(text); }

inline Cell IntOrNull(const std::optional<int32_t>& value) { return value ? Cell(*value) : Cell(); }

}  // namespace ziv::msidbwrap
