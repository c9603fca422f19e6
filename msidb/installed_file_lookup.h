// Advertised entries (file types, shortcuts) name a file that an earlier "Install Files"
// line installed; this finds its record and the icon that goes with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ziv {

class WalkState;

struct AdvertisedFile {
  std::string fileReference;
  std::string feature;  // the feature-buffer text recorded with the file
  std::string icon;
  std::int32_t iconIndex = 0;
};

// The first installed file whose destination text equals destination, letter case
// ignored, or nothing. A given icon file is kept with its index; without one the icon
// comes from the installed file: the file itself for an ".exe", else the program the
// system associates with it (none: an empty icon), always with index 0.
std::optional<AdvertisedFile> FindAdvertisedFile(const WalkState& walk,
                                                 const std::string& destination,
                                                 const std::string& iconFile,
                                                 std::int32_t iconIndex);

}  // namespace ziv
