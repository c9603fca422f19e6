// The values one run takes from its command line, filled once before the build starts.
#pragma once

#include <string>

namespace ziv {

struct BuildSettings {
  std::string projectPath;        // made absolute
  std::string language;           // /l= verbatim
  std::string password;           // /p= verbatim
  std::string outputFolder;       // /o=, made absolute
  int buildType = -1;             // /b=; -1 when not given
  std::string compilerVariables;  // "A=1","B=two"
  bool newRevision = false;       // /r
  std::string errorMessage;       // last validation error; non-empty prints usage
};

}  // namespace ziv
