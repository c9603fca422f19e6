// The project's compression level as 7-Zip method switches, and the level's display name.
#pragma once

#include <string>
#include <string_view>

namespace ziv {

// "0" to "4" (compared exactly); any other text gets the level "4" string.
std::string CompressionSwitches(std::string_view level);

// "None", "Fast", "Fair", "Good", "Best", or "Default" for any other text.
std::string CompressionLevelName(std::string_view level);

// The level that the runtime support archive always uses.
inline constexpr std::string_view kStoredLevel = "0";

}  // namespace ziv
