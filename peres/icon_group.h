// Replaces an icon group of an executable with the images of an icon file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ziv {

// One image of an icon file: its 16-byte directory entry and its bytes.
struct IconImage {
  std::vector<uint8_t> entry;
  std::vector<uint8_t> data;
};

struct IconFile {
  std::vector<uint8_t> header;  // the 6-byte directory header
  std::vector<IconImage> images;
};

// Reads an icon file's directory and images; PeFormatError when it is not one.
IconFile ParseIconFile(std::span<const uint8_t> bytes);

// Puts the images of the icon file into the executable as the icon group
// groupName (language 1033), reusing the old group's icon identifiers first.
// Never raises: an icon file that cannot be read or is damaged, or an executable
// that cannot be updated, leaves the executable as it was.
void ReplaceIconGroup(const std::string& exePath, const std::string& iconPath,
                      const std::string& groupName);

}  // namespace ziv
