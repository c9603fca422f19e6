// The folders that every stage resolves files against. Start-up fills the program and
// temporary folders, the front end the current and project folders; the build session
// carries them, read-only, to the stages.
#pragma once

#include <string>

namespace ziv {

struct ProcessFolders {
  std::string programFolder;  // folder of the running executable
  std::string currentFolder;  // the process's current folder at start-up
  std::string tempFolder;
  std::string projectFolder;  // folder of the project file, set after loading
};

}  // namespace ziv
