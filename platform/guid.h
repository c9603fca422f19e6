// New identifiers in registry form: braced, upper-case hexadecimal, 38 characters.
#pragma once

#include <string>

namespace ziv {

// A random version-4 GUID from the system's random source.
std::string NewGuid();

}  // namespace ziv
