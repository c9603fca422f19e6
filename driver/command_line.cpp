/*
 * Turns the raw parameters into BuildSettings. The first parameter is the project file; later ones
 * are /x=value or -x=value options, the bare /r switch, or NAME=VALUE compiler variables. Paths
 * are made absolute against the current folder and checked on disk. Each failed check overwrites
 * errorMessage, so a missing project combined with a bad /b reports the build type.
 */
#include "driver/command_line.h"

#include <charconv>
#include <exception>

#include "platform/paths.h"
#include "platform/ascii_case.h"

namespace ziv {

namespace {

// An option is a parameter that starts with its three-character marker, ignoring case;
// the value is the rest. A marker inside a parameter ("URL=http://host/p=1") is the
// parameter's own text, never an option. The first parameter (from the second on) wins.
bool FindOption(const std::vector<std::string>& args, char letter, std::string& value) {
  // Starts at 1 because index 0 is always the project file.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only the marker's letter ignores case, so "/L=de" and "-l=de" both give "de".
    if (arg.size() >= 3 && (arg[0] == '/' || arg[0] == '-') &&
        UpperAscii(arg[1]) == UpperAscii(letter) && arg[2] == '=') {
      value = arg.substr(3);
      return true;
    }
  }
  return false;
}

bool IsNewRevisionSwitch(const std::string& arg) {
  return arg.size() == 2 && (arg[0] == '/' || arg[0] == '-') && (arg[1] == 'r' || arg[1] == 'R');
}

// Accepts only a whole decimal number with an optional sign: "+2" and "-1" parse, while "", "+",
// "2x" and values beyond int fail.
bool ParseInt(const std::string& text, int& value) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;  // the run-time conversion accepts a sign
  const auto [ptr, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && ptr == last && first != last;
}

}  // namespace

void AppendCompilerVariable(std::string& variables, const std::string& entry) {
  if (!variables.empty()) variables += ',';
  variables += '"' + entry + '"';
}

BuildSettings ParseCommandLine(const std::vector<std::string>& args,
                               const std::string& currentFolder) {
  BuildSettings settings;

  // An empty argument list gives an empty path, which then fails the existence check.
  settings.projectPath = args.empty() ? std::string() : args[0];
  if (!settings.projectPath.empty() && !HasDrivePart(settings.projectPath)) {
    settings.projectPath = WithTrailingSeparator(currentFolder) + settings.projectPath;
  }
  settings.projectPath = ToHostPath(settings.projectPath);
  if (!FileExists(settings.projectPath)) settings.errorMessage = kErrorProjectNotFound;

  FindOption(args, 'l', settings.language);
  FindOption(args, 'p', settings.password);
  FindOption(args, 'o', settings.outputFolder);

  if (!settings.outputFolder.empty()) {
    if (!HasDrivePart(settings.outputFolder)) {
      settings.outputFolder = WithTrailingSeparator(currentFolder) + settings.outputFolder;
    }
    settings.outputFolder = ToHostPath(settings.outputFolder);
    bool made = false;
    try {
      // An existing folder is accepted as it is; otherwise the folder is created, and a creation
      // that throws counts as a failure.
      made = DirectoryExists(settings.outputFolder) || ForceDirectories(settings.outputFolder);
    } catch (const std::exception&) {
      made = false;
    }
    if (!made) settings.errorMessage = kErrorInvalidOutputFolder;
  }

  std::string buildType;
  if (FindOption(args, 'b', buildType)) {
    if (!ParseInt(buildType, settings.buildType)) {
      settings.errorMessage = kErrorInvalidBuildType;
      // An unreadable value falls back to -1, so the project's own build type stays. A number
      // outside 0 to 3 is kept but flagged.
      settings.buildType = -1;
    } else if (settings.buildType < 0 || settings.buildType > 3) {
      settings.errorMessage = kErrorInvalidBuildType;
    }
  }

  // /r is looked for in every parameter. A compiler variable is any later parameter that does not
  // start with a switch sign and contains '=', so MODE=1 is appended with quotes, while /x=1 is
  // ignored.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (IsNewRevisionSwitch(args[i])) settings.newRevision = true;
    if (i == 0 || args[i].empty()) continue;
    const char first = args[i][0];
    if (first != '/' && first != '-' && args[i].find('=') != std::string::npos) {
      AppendCompilerVariable(settings.compilerVariables, args[i]);
    }
  }
  return settings;
}

// The error message is the last line; an empty message leaves a blank line.
std::vector<std::string> UsageText(const std::string& errorMessage) {
  return {
      "Usage: velbuild <projectfile> [/o=<outputfolder>] [/b=<buildtype>] [/r]",
      "                [/p=<password>] [/l=<language>]",
      "                [COMPILERVAR1=VALUE1 ... COMPILERVARN=VALUEN]",
      "",
      "       /o          Override default output folder",
      "       /b          Override default build type",
      "       buildtype   0  Uncompressed directory layout",
      "                   1  Compressed Single Self Installing EXE",
      "                   2  Compressed Web-Based EXE",
      "                   3  Patch",
      "       /r          Generate new revision code",
      "       /p          Specify 256 bit AES encryption password",
      "       /l          Specify default installation language",
      "",
      errorMessage,
  };
}

}  // namespace ziv
