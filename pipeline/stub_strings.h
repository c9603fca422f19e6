// The SFX stub's messages in the project's language: the translation's lines that the
// translation map marks "STUB", written into the stub's string table.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ziv {

inline constexpr std::size_t kStubStringCount = 21;

// The string identifier of each kept line, in order.
inline constexpr std::array<int, kStubStringCount> kStubStringIds = {
    9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 22, 23, 24, 25, 26, 27, 69, 20, 21, 19, 71};

// The translation's lines at the steps whose map line is exactly "STUB", read side by
// side until the map ends (a translation that ends first gives empty lines).
std::vector<std::string> KeptStubLines(const std::vector<std::string>& mapLines,
                                       const std::vector<std::string>& translationLines);

// Writes the kept lines into the string table of the stub at stubPath when there are
// exactly 21 of them (every other string of blocks 1, 2 and 5 becomes empty) and returns
// true; with any other count the stub stays as it is (false). Raises ziv::Error when a
// file cannot be read or the stub cannot be updated.
bool WriteStubStrings(const std::string& stubPath, const std::string& mapPath,
                      const std::string& translationPath);

}  // namespace ziv
