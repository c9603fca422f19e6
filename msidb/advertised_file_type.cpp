// "Advertised File Type": extensions and verbs tied to a file an earlier "Install Files"
// line installed, so the installer can repair the application from them.
#include <array>
#include <optional>

#include "msidb/choice_fields.h"
#include "msidb/file_type_lists.h"
#include "msidb/install_commands.h"
#include "msidb/installed_file_lookup.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"
#include "platform/error.h"

namespace ziv {

namespace {

// Failure texts that CheckWrapperResult gets for the extension and verb wrapper calls.
constexpr const char* kUnableToCompileExtension =
    "Unable to compile MSI action advertised file type (the extension)";
constexpr const char* kUnableToCompileVerb =
    "Unable to compile MSI action advertised file type (the verb)";

// Quotes the application field as written and names the line order the lookup depends on.
std::string UnresolvedText(const std::string& application) {
  return "Unable to resolve application that owns advertised file type [" + application +
         "], verify that the Install Files command for application binary precedes the Advertised "
         "File Type command; OR use regular file types to avoid seeing this message";
}

// Field 1 is the ProgID, 2 the application and 3 the description. Fields 4 and 5 go to the lookup,
// with field 5 read as an integer or 0. Field 6 is the extension list and field 7 the verb list.
void CompileAdvertisedFileType(LineCompilation& line) {
  const std::string application = line.Field(2);
  const std::optional<AdvertisedFile> file =
      FindAdvertisedFile(line.State(), application, line.Field(4), IntegerOrZero(line, 5));
  // The file is resolved before anything is written, so an unresolved application raises before
  // any extension row exists.
  if (!file) throw Error(UnresolvedText(application));
  line.SetFeatureBufferText(file->feature);

  const std::string progId = line.Field(1);
  const std::string description = line.Field(3);
  const std::vector<VerbItem> verbs = SplitVerbList(line.Field(7));
  for (std::string extension : SplitExtensionList(line.Field(6))) {
    // Only one leading dot is dropped, so ".txt" and "txt" both give "txt".
    if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
    CheckWrapperResult(
        MSIDBWrap_CreateExtension(&line.Action(), file->feature.c_str(), extension.c_str(),
                                  progId.c_str(), description.c_str(), file->icon.c_str(),
                                  file->iconIndex, file->fileReference.c_str()),
        kUnableToCompileExtension);
    // The sequence restarts for each extension, so the verbs under every extension are numbered 0,
    // 1, 2 in list order. Each verb's text is passed twice.
    std::int32_t sequence = 0;
    for (const VerbItem& verb : verbs) {
      CheckWrapperResult(
          MSIDBWrap_CreateVerb(&line.Action(), extension.c_str(), verb.verb.c_str(),
                               verb.verb.c_str(), verb.arguments.c_str(), sequence++),
          kUnableToCompileVerb);
    }
  }
}

}  // namespace

// Pairs the script command name with CompileAdvertisedFileType; no command flags are set.
constinit const InstallCommand kAdvertisedFileTypeCommand{"Advertised File Type", kNoCommandFlags,
                                                          CompileAdvertisedFileType};

}  // namespace ziv
