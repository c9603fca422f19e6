// Splitting of the folder and path texts that calls receive; both '\' and '/' separate.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "libs/msidbwrap/msi_database.h"

namespace ziv::msidbwrap {

// The non-empty parts of a path text.
std::vector<std::string> PathSegments(const std::string& path);

// Folder part (without the last separator) and name part of a path text.
std::pair<std::string, std::string> SplitFolderAndName(const std::string& path);

// Text cell; empty text is the installer's null.
inline Cell TextOrNull(const std::string& text) { return text.empty() ? Cell() : Cell(text); }

}  // namespace ziv::msidbwrap
