/*
 * Writes the shortcut row that create and advertised shortcut lines share, taking its name,
 * arguments, working folder, description and window state from the line and passing them with the
 * caller's target and icon to the wrapper.
 */
#include "msidb/shortcut_compilation.h"

#include <array>

#include "libs/msidbwrap/msidbwrap.h"
#include "msidb/choice_fields.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"

namespace ziv {

namespace {

constexpr const char* kUnableToCompile = "Unable to compile MSI action create/advertised shortcut";

// Field 9: normal, maximized, minimized window.
constexpr std::array<std::uint32_t, 3> kShowCodes{1, 3, 7};

}  // namespace

void WriteShortcut(LineCompilation& line, const std::string& target, const std::string& icon,
                   std::int32_t iconIndex, const std::string& fileReference) {
  // ChoiceCode picks the window code from field 9's choice through kShowCodes, so the minimized
  // choice gives 7.
  const auto show = static_cast<std::int32_t>(ChoiceCode(line, 9, kShowCodes));
  // The shortcut's name is field 2 placed in the folder given by placeholder 1, joined with '\'.
  const std::string shortcut = line.Placeholder(1) + "\\" + line.Field(2);
  const std::string arguments = line.Placeholder(3);
  const std::string workingFolder = line.Placeholder(4);
  const std::string description = line.Field(4);
  const std::array<std::uint8_t, 8> reserved{};
  CheckWrapperResult(
      MSIDBWrap_CreateShortcut(&line.Action(), shortcut.c_str(), target.c_str(), arguments.c_str(),
                               workingFolder.c_str(), description.c_str(), icon.c_str(), iconIndex,
                               show, reserved.data(), fileReference.c_str()),
      kUnableToCompile);
}

}  // namespace ziv
