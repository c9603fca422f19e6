// "Edit INI File": one entry of an INI file in an install-time folder.
#include <array>

#include "msidb/choice_fields.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"

namespace ziv {

namespace {

constexpr const char* kUnableToCompile = "Unable to compile MSI action set INI entry";

// Add line, create line, remove line, add tag, remove tag: the wrapper's own codes.
constexpr std::array<std::uint32_t, 5> kActions{0, 1, 2, 3, 4};

void CompileEditIniFile(LineCompilation& line) {
  const std::uint32_t action = ChoiceCode(line, 3, kActions);
  const std::string file = line.Placeholder(1) + "\\" + line.Field(2);
  const std::string section = line.Placeholder(2);
  const std::string key = line.Placeholder(3);
  const std::string value = line.Placeholder(4);
  CheckWrapperResult(MSIDBWrap_SetINIEntryValue(&line.Action(), file.c_str(), section.c_str(),
                                                key.c_str(), value.c_str(), action),
                     kUnableToCompile);
}

}  // namespace

constinit const InstallCommand kEditIniFileCommand{"Edit INI File", kNoCommandFlags,
                                                   CompileEditIniFile};

}  // namespace ziv
