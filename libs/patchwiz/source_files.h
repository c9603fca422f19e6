// Where an uncompressed installer image keeps each file of its File table: the source
// folders of the Directory table below the database's own folder.
#pragma once

#include <map>
#include <string>

#include "libs/patchwiz/database_image.h"

namespace ziv::patchwiz {

// File key to path. Raises std::runtime_error when the image keeps its files in cabinets
// or its Directory table is broken (a loop, a missing parent).
std::map<std::string, std::string> SourceFilePaths(const DatabaseImage& image);

}  // namespace ziv::patchwiz
