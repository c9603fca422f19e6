// Matching of a file name against a cabinet entry's mask ('*' and '?'), without regard
// to letter case as the Windows search does; "*.*" matches every name.
#pragma once

#include <string_view>

namespace ziv {

bool CabinetMaskMatches(std::string_view mask, std::string_view name);
bool HasWildcard(std::string_view text);

}  // namespace ziv
