// The check every archive creation of a build is followed by: the archive must exist,
// and the archive library's error text is turned into a message a user can act on.
#pragma once

#include <string>
#include <string_view>

namespace ziv {

struct BuildState;

inline constexpr std::string_view kOutOfMemoryDuringCompression =
    "Out of memory during compression - please reduce your project's compression level "
    "using the Project Options dialog and then try again";
inline constexpr std::string_view kCheckNamesAndFolders =
    "Please check your project names and folders are made of alpha-numeric characters only";

// Raises head + reason when no file exists at archivePath; otherwise the build goes on,
// whatever errorText (the text the archive creation returned) says.
void CheckCompressionResult(const BuildState& state, std::string_view head,
                            const std::string& archivePath, std::string errorText);

}  // namespace ziv
