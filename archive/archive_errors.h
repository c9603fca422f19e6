// Messages for the archive library's error codes: one table for create and extract,
// a shorter one for listing.
#pragma once

#include <string>
#include <string_view>

namespace ziv {

// The text of a cancelled operation: the user's cancel, or the library giving up.
inline constexpr std::string_view kArchiveCancelledText = "Operation cancelled";

std::string ArchiveErrorText(int code);
std::string ArchiveListErrorText(int code);

}  // namespace ziv
