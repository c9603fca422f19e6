// What "Create Shortcut" and "Advertised Shortcut" share: the shortcut row itself.
#pragma once

#include <cstdint>
#include <string>

namespace ziv {

class LineCompilation;

// Writes the line's shortcut with the given target (an install-time path, or the
// feature key of an advertised file) and icon; an empty file reference makes a regular
// shortcut. The line's common steps must have run.
void WriteShortcut(LineCompilation& line, const std::string& target, const std::string& icon,
                   std::int32_t iconIndex, const std::string& fileReference);

}  // namespace ziv
