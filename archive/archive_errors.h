// Messages for the archive library's error codes: one table for create and extract,
// a shorter one for listing.
#pragma once

#include <string>

namespace ziv {

std::string ArchiveErrorText(int code);
std::string ArchiveListErrorText(int code);

}  // namespace ziv
