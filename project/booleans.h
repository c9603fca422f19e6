// Booleans as project and script files store them: written "TRUE"/"FALSE", read leniently.
#pragma once

#include <string>
#include <string_view>

namespace ziv {

std::string BoolToText(bool value);
// "TRUE" in any letter case or exactly "-1" is true; every other text is false.
bool TextToBool(std::string_view text);

}  // namespace ziv
