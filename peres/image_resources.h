// Puts a new resource section into a PE image: where the old one was when it
// fits, else with the sections behind it moved up, else as a new last section,
// keeping every header field that depends on the layout consistent.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "peres/resource_tree.h"

namespace ziv {

// The whole file with its resources replaced by the tree. Raises PeFormatError
// when the image cannot take them (damaged headers, no room for a section).
std::vector<uint8_t> ReplaceImageResources(std::span<const uint8_t> file, const ResourceTree& tree);

}  // namespace ziv
