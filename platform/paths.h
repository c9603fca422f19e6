// Path rules of the build machine: '/' separates, '\' from project text is read as a
// separator, folders end in the separator, and a path is absolute when it has a drive part.
#pragma once

#include <string>
#include <string_view>

namespace ziv {

inline constexpr char kPathSeparator = '/';

// Project text may use '\'; on the build machine it is a separator.
std::string ToHostPath(std::string_view path);
// For deliverables that the setup reads on Windows.
std::string ToWindowsPath(std::string_view path);

// A drive part is what makes a path absolute here: a leading '/' (or '\').
bool HasDrivePart(std::string_view path);
// Appends '/' unless the path is empty or already ends in a separator ('/' or '\').
std::string WithTrailingSeparator(std::string_view path);
// Appends '\' unless the path is empty or already ends in '\'.
std::string WithTrailingBackslash(std::string_view path);

// Folder part including its trailing separator (empty when there is none).
std::string ExtractFileDir(std::string_view path);
// File name after the last '/' or '\'.
std::string ExtractFileName(std::string_view path);
// File name without folder and without its extension.
std::string ExtractBaseName(std::string_view path);
// The extension from the last '.' of the file name on, or empty.
std::string ExtractFileExt(std::string_view path);

// Resolves a path from project text against a base folder unless it is absolute.
std::string ResolveAgainst(std::string_view base, std::string_view path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// Creates the folder and every missing parent; false when it cannot be made.
bool ForceDirectories(const std::string& path);

// True when path is folder itself or lies below it, after following links on both (a
// part that does not exist yet is taken by name).
bool IsSameOrBelow(const std::string& path, const std::string& folder);

// Current folder with a trailing separator.
std::string CurrentFolder();

}  // namespace ziv
