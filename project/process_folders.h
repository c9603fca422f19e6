// The process-wide folders that every stage resolves files against. The driver sets
// them once at start-up (the project folder after loading); afterwards they are read-only.
#pragma once

#include <string>

namespace ziv {

struct ProcessFolders {
  std::string programFolder;  // folder of the running executable
  std::string currentFolder;  // the process's current folder at start-up
  std::string tempFolder;
  std::string projectFolder;  // folder of the project file, set after loading
};

// The one instance of the process.
inline ProcessFolders& Folders() {
  static ProcessFolders folders;
  return folders;
}

}  // namespace ziv
