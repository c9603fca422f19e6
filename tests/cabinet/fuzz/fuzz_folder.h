// A working folder for one fuzzing process, emptied between inputs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace ziv::fuzzing {

inline const std::string& WorkFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ziv-cabfuzz-XXXXXX").string();
    return std::string(mkdtemp(pattern.data())) + "/";
  }();
  return folder;
}

inline void EmptyFolder(const std::string& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder, ignored);
}

}  // namespace ziv::fuzzing
