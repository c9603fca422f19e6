// A folder of one build for its working copies (stubs, the setup data list): the
// program folder may be read-only, and two builds at once must not share copies.
#pragma once

#include <string>

namespace ziv {

class ScopedWorkingFolder {
 public:
  // Creates a new, uniquely named folder below parent (the system's temporary folder
  // when parent is empty); raises ziv::Error when it cannot.
  explicit ScopedWorkingFolder(const std::string& parent);
  // Removes the folder with everything in it.
  ~ScopedWorkingFolder();
  ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
  ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

  // With a trailing separator.
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace ziv
