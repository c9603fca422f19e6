// The build types of a project and the names each goes by: the deployment type in the log
// header, the BUILDMODE value of the compile pass, the folder below the build root.
#pragma once

#include <cstdint>
#include <string_view>

namespace ziv {

// A project file may hold any number; those outside the table have no names.
enum class BuildType : std::int32_t {
  kFolderLayout = 0,  // uncompressed folder with autorun.inf
  kSingleExe = 1,     // single self-installing executable
  kWebExe = 2,        // web-based executable with web media blocks
  kPatch = 3,         // patch against earlier releases
  kUnnamed = 4,       // no name in the program: the build root's "Release" folder itself
};

[[nodiscard]] constexpr BuildType ToBuildType(std::int32_t value) {
  return static_cast<BuildType>(value);
}

// "Uncompressed Directory Layout", ...; empty for types without a name.
[[nodiscard]] std::string_view DeploymentTypeName(BuildType type);
// "CD", "SFX", "WEB" or "PATCH"; empty for any other type.
[[nodiscard]] std::string_view BuildModeName(BuildType type);
// The build folder below the build root, '/' separated with a trailing '/':
// "Release/Uncompressed/", ..., "Patch/"; "Release/" for any other type.
[[nodiscard]] std::string_view BuildTypeFolder(BuildType type);

}  // namespace ziv
