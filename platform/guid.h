// New identifiers in registry form: braced, upper-case hexadecimal, 38 characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace ziv {

// The registry form of 16 bytes taken in order, as the installer writes its codes.
std::string FormatGuid(const std::array<std::uint8_t, 16>& bytes);

// A random version-4 GUID from the system's random source.
std::string NewGuid();

}  // namespace ziv
