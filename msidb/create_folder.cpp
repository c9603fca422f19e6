// "Create Folder": an install-time folder created even when nothing is installed into it.
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "msidb/build_reporter.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"

namespace ziv {

namespace {

void CompileCreateFolder(LineCompilation& line) {
  const std::string folder = line.Placeholder(1);
  // A refused folder does not stop the build; the log says why it is missing.
  if (MSIDBWrap_CreateFolder(&line.Action(), folder.c_str()) != MSIDBWRAP_OK) {
    line.Reporter().PostLine("The folder " + folder +
                             " was not recorded: " + MSIDBWrap_LastErrorText());
  }
}

}  // namespace

constinit const InstallCommand kCreateFolderCommand{"Create Folder", kNoCommandFlags,
                                                    CompileCreateFolder};

}  // namespace ziv
