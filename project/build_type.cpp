/*
 * Maps a build type to its three names through one table indexed by the enum's numeric value.
 */
#include "project/build_type.h"

#include <array>

namespace ziv {

namespace {

struct BuildTypeNames {
  std::string_view deployment;
  std::string_view buildMode;
  std::string_view folder;
};

constexpr std::array<BuildTypeNames, 5> kNames{{
    {"Uncompressed Directory Layout", "CD", "Release/Uncompressed/"},
    {"Compressed Single Self Installing EXE", "SFX", "Release/Single/"},
    {"Compressed Web-Based EXE", "WEB", "Release/Web/"},
    {"Patch", "PATCH", "Patch/"},
    {"", "", "Release/"},
}};

// Matches the table's last row, so any number outside 0..4, e.g. 7, behaves like type 4 and gives
// "Release/".
constexpr BuildTypeNames kUnknown{"", "", "Release/"};

const BuildTypeNames& NamesOf(BuildType type) {
  const auto index = static_cast<std::int32_t>(type);
  // Needed because ToBuildType casts any int32 without a range check.
  if (index < 0 || index >= static_cast<std::int32_t>(kNames.size())) return kUnknown;
  return kNames[static_cast<std::size_t>(index)];
}

}  // namespace

std::string_view DeploymentTypeName(BuildType type) { return NamesOf(type).deployment; }

std::string_view BuildModeName(BuildType type) { return NamesOf(type).buildMode; }

std::string_view BuildTypeFolder(BuildType type) { return NamesOf(type).folder; }

}  // namespace ziv
