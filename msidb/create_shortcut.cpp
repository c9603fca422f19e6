// "Create Shortcut": a regular shortcut to an install-time path.
#include "msidb/choice_fields.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/shortcut_compilation.h"

namespace ziv {

namespace {

void CompileCreateShortcut(LineCompilation& line) {
  WriteShortcut(line, line.Placeholder(2), line.Field(7), IntegerOrZero(line, 8), std::string());
}

}  // namespace

constinit const InstallCommand kCreateShortcutCommand{"Create Shortcut", kNoCommandFlags,
                                                      CompileCreateShortcut};

}  // namespace ziv
