/*
 * Converts booleans to and from the text form of project files.
 */
#include "project/booleans.h"

#include "platform/ascii_case.h"

namespace ziv {

std::string BoolToText(bool value) { return value ? "TRUE" : "FALSE"; }

bool TextToBool(std::string_view text) { return SameTextIgnoreCase(text, "TRUE") || text == "-1"; }

}  // namespace ziv
