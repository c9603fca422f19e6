// "Create File Type": a program identifier with its icon, extensions and verbs written as
// plain registry keys below the classes root.
#include "msidb/file_type_lists.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"

namespace ziv {

namespace {

constexpr const char* kUnableToCompile = "Unable to compile MSI action create file type";

// Every key's default value, as a string.
void WriteDefault(const LineCompilation& line, const std::string& key, const std::string& text) {
  // The value points into text, which outlives the wrapper call because the caller still holds it.
  const RegistryValue value{MSIDBWRAP_VALUE_STRING, text.c_str()};
  CheckWrapperResult(
      MSIDBWrap_SetRegistryEntryValue(&line.Action(), MSIDBWRAP_ROOT_CLASSES, key.c_str(), nullptr,
                                      &value, 0, MSIDBWRAP_LIST_REPLACE),
      kUnableToCompile);
}

void CompileCreateFileType(LineCompilation& line) {
  const std::string progId = line.Placeholder(1);
  const std::string application = line.Placeholder(2);
  // The program identifier key's default value is the line's third placeholder.
  WriteDefault(line, progId, line.Placeholder(3));
  // The icon key is written only when field 4 is set; field 5 is appended after a comma, so
  // "app.ico" and "2" give "app.ico,2".
  if (!line.Field(4).empty()) {
    const std::string icon = line.Field(5).empty()
                                 ? line.Placeholder(4)
                                 : line.Placeholder(4) + "," + line.Placeholder(5);
    WriteDefault(line, progId + "\\DefaultIcon", icon);
  }
  for (const std::string& extension : SplitExtensionList(line.Field(6))) {
    // Each extension key's default value names the program identifier, which links the extension
    // to it.
    WriteDefault(line, extension, progId);
  }
  for (const VerbItem& verb : SplitVerbList(line.Field(7))) {
    const std::string shell = progId + "\\Shell\\" + verb.verb;
    // The application is quoted and the verb's arguments follow unchanged, so "C:\app.exe" and
    // "%1" give "\"C:\app.exe\" %1".
    WriteDefault(line, shell + "\\Command", "\"" + application + "\" " + verb.arguments);
    // The DDE keys need a DDE command; when it is set, the application and topic keys are written
    // even if they are empty.
    if (verb.ddeCommand.empty()) continue;
    WriteDefault(line, shell + "\\ddeexec", verb.ddeCommand);
    WriteDefault(line, shell + "\\ddeexec\\application", verb.ddeApplication);
    WriteDefault(line, shell + "\\ddeexec\\topic", verb.ddeTopic);
  }
}

}  // namespace

constinit const InstallCommand kCreateFileTypeCommand{"Create File Type", kNoCommandFlags,
                                                      CompileCreateFileType};

}  // namespace ziv
