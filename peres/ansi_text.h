// Conversion of the build's 8-bit texts to the UTF-16 that Windows resources hold.
#pragma once

#include <string>
#include <string_view>

namespace ziv {

// Texts from project files are 8-bit text in the Windows-1252 code page; texts
// typed on a Linux build machine are UTF-8. A text that is valid UTF-8 is read
// as UTF-8 (Windows-1252 text with accented letters practically never is),
// anything else as Windows-1252.
std::u16string AnsiToUtf16(std::string_view text);

}  // namespace ziv
