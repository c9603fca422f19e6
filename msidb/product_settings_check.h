// The project settings that Windows Installer itself requires of a product: a database
// without them builds but cannot install, so a build that lacks them must not start.
#pragma once

#include <string>
#include <string_view>

namespace ziv {

struct TProjectStruct;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hexadecimal digits.
[[nodiscard]] bool IsRegistryGuid(std::string_view text);

// One to four dot-separated decimal numbers within 255.255.65535.65535.
[[nodiscard]] bool IsProductVersion(std::string_view text);

// A name Windows accepts for a file in a folder: not empty, not dots only, none of
// \ / : * ? " < > | and no control characters.
[[nodiscard]] bool IsPlainFileName(std::string_view name);

// Raises ziv::Error naming the first setting that Windows Installer would refuse, and its
// value.
void CheckProductSettings(const TProjectStruct& settings);

}  // namespace ziv
