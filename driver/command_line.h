// Parsing and validating the command line into BuildSettings, and the usage text.
#pragma once

#include <string>
#include <vector>

#include "driver/build_settings.h"

namespace ziv {

inline constexpr const char* kErrorProjectNotFound = "ERROR: Project file not found";
inline constexpr const char* kErrorInvalidOutputFolder = "ERROR: Invalid output folder";
inline constexpr const char* kErrorInvalidBuildType = "ERROR: Invalid build type";

// args are the parameters without the program name. Relative paths are resolved
// against currentFolder. A missing output folder is created here, as validation does.
BuildSettings ParseCommandLine(const std::vector<std::string>& args,
                               const std::string& currentFolder);

// The usage lines, ending with an empty line and the error message.
std::vector<std::string> UsageText(const std::string& errorMessage);

// Appends a quoted NAME=VALUE entry to comma text: "A=1","B=2".
void AppendCompilerVariable(std::string& variables, const std::string& entry);

}  // namespace ziv
