// Splitting of the folder and path texts that calls receive; both '\' and '/' separate.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ziv::msidbwrap {

// The non-empty parts of a path text.
std::vector<std::string> PathSegments(const std::string& path);

// Folder part (without the last separator) and name part of a path text.
std::pair<std::string, std::string> SplitFolderAndName(const std::string& path);

}  // namespace ziv::msidbwrap
