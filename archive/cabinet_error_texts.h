// The cabinet library's error texts, by its error code: one table for creation, one
// for extraction.
#pragma once

#include <string>

namespace ziv {

std::string CabinetCreationErrorText(int code);
std::string CabinetExtractionErrorText(int code);

}  // namespace ziv
