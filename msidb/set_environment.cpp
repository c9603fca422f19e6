// "Set Environment": one environment variable, its action and position written as the
// installer's prefix characters.
#include <array>

#include "msidb/choice_fields.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"
#include "project/booleans.h"

namespace ziv {

namespace {

constexpr const char* kUnableToCompile = "Unable to compile MSI action set environment";

// Field 3: set, create only when absent, remove on install.
constexpr std::array<const char*, 3> kActionPrefixes{"=", "+", "!"};
enum Position : std::uint32_t { kAppend = 0, kPrepend = 1, kReplace = 2 };
constexpr std::array<std::uint32_t, 3> kPositions{kAppend, kPrepend, kReplace};
constexpr std::array<std::uint32_t, 3> kActions{0, 1, 2};

void CompileSetEnvironment(LineCompilation& line) {
  std::string name = kActionPrefixes[ChoiceCode(line, 3, kActions)] + line.Field(1);
  std::string value = line.Placeholder(1);
  switch (ChoiceCode(line, 4, kPositions)) {
    case kAppend:
      value += ";[~]";
      break;
    case kPrepend:
      value = "[~];" + value;
      break;
    default:
      break;
  }
  // Removed on uninstall, then system-wide.
  if (TextToBool(line.Field(5))) name = "-" + name;
  if (TextToBool(line.Field(6))) name = "*" + name;
  CheckWrapperResult(MSIDBWrap_SetEnvironment(&line.Action(), name.c_str(), value.c_str()),
                     kUnableToCompile);
}

}  // namespace

constinit const InstallCommand kSetEnvironmentCommand{"Set Environment", kNoCommandFlags,
                                                      CompileSetEnvironment};

}  // namespace ziv
