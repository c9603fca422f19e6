// Copying single files for the build stages.
#pragma once

#include <string>

namespace ziv {

// Copies source over target; false when the copy failed.
bool CopyFileOverwriting(const std::string& source, const std::string& target);

}  // namespace ziv
