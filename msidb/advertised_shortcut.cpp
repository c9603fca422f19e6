// "Advertised Shortcut": a shortcut tied to a file an earlier "Install Files" line
// installed, so starting it can repair that file's feature.
#include <optional>

#include "msidb/choice_fields.h"
#include "msidb/install_commands.h"
#include "msidb/installed_file_lookup.h"
#include "msidb/line_compilation.h"
#include "msidb/shortcut_compilation.h"
#include "platform/error.h"

namespace ziv {

namespace {

std::string UnresolvedText(const std::string& target) {
  return "Unable to resolve target file for shortcut [" + target +
         "], verify that the Install Files command for file precedes the Advertised Shortcut "
         "command; OR use regular shortcuts to avoid seeing this message";
}

void CompileAdvertisedShortcut(LineCompilation& line) {
  const std::string target = line.Field(1);
  const std::optional<AdvertisedFile> file =
      FindAdvertisedFile(line.State(), target, line.Field(7), IntegerOrZero(line, 8));
  if (!file) throw Error(UnresolvedText(target));
  line.RunCommonSteps();
  WriteShortcut(line, file->feature, file->icon, file->iconIndex, file->fileReference);
}

}  // namespace

// The target is resolved before the line's feature is created, so an unresolved
// shortcut leaves no feature behind.
constinit const InstallCommand kAdvertisedShortcutCommand{
    "Advertised Shortcut", kRunsCommonStepsItself, CompileAdvertisedShortcut};

}  // namespace ziv
