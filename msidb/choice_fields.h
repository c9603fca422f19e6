// Integer fields of a script line: choices the authoring tool picks from a short list,
// and icon indexes that fall back to 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace ziv {

class LineCompilation;

// The code that choice field k selects from codes (choice 0 gives codes[0], ...). A field
// that is not an integer raises the conversion error; a number outside the list raises
// ChoiceOutOfRangeText, since writing some code for it would install something else
// than the author chose.
std::uint32_t ChoiceCode(const LineCompilation& line, int field,
                         std::span<const std::uint32_t> codes);

// "<command>: field <k> holds the choice <value>, which is not one of 0 to <last>"
std::string ChoiceOutOfRangeText(const std::string& command, int field, std::int32_t value,
                                 std::size_t choiceCount);

// Field k as an integer; 0 when it is not one.
std::int32_t IntegerOrZero(const LineCompilation& line, int field);

}  // namespace ziv
