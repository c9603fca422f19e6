// Rows of the configuration actions: registry, folders, local files, INI files,
// environment, file types and shortcuts.
#include <filesystem>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/package.h"
#include "libs/msidbwrap/path_text.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

// Argument checks in this file throw through this, as MSIDBWRAP_E_INVALID_ARGUMENT with the
// message as text; collisions and unknown references throw their own codes directly.
[[noreturn]] void InvalidArgument(const std::string& message) {
  throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, message);
}

// Refuses only the empty text; whitespace passes. what names the argument in the message, e.g.
// "empty INI key".
void Require(const std::string& text, const char* what) {
  if (text.empty()) InvalidArgument(std::string("empty ") + what);
}

// The installer's Registry.Value text for a value of the given kind.
std::string RegistryValueText(uint32_t kind, const std::string& value, uint32_t listMode) {
  // Each kind adds its own prefix: EXPAND with "%PATH%" gives "#%%PATH%", BINARY with "01ff" gives
  // "#x01ff". DEFAULT passes the value unchanged, so a caller can write installer syntax directly.
  switch (kind) {
    case MSIDBWRAP_VALUE_DEFAULT:
      return value;
    case MSIDBWRAP_VALUE_STRING:
      // A leading "#" would make the installer read a number; "##" keeps it a string.
      return !value.empty() && value[0] == '#' ? "#" + value : value;
    case MSIDBWRAP_VALUE_EXPAND:
      return "#%" + value;
    case MSIDBWRAP_VALUE_MULTI:
      // APPEND puts the marker before the value ("[~]a"), PREPEND after it ("a[~]"), and any other
      // mode puts it on both sides ("[~]a[~]").
      switch (listMode) {
        case MSIDBWRAP_LIST_APPEND:
          return "[~]" + value;
        case MSIDBWRAP_LIST_PREPEND:
          return value + "[~]";
        default:
          return "[~]" + value + "[~]";
      }
    case MSIDBWRAP_VALUE_BINARY:
      return "#x" + value;
    default:
      // InvalidArgument is noreturn, so no value is needed after the switch.
      InvalidArgument("unknown registry value kind " + std::to_string(kind));
  }
}

// A file name or wildcard: any name character, '*' and '?' included.
bool IsValidWildcardName(const std::string& name) {
  // Wildcards become '_' on a copy so the long-name check can judge the rest; "*.txt" is checked
  // as "_.txt".
  std::string probe = name;
  for (char& c : probe) {
    if (c == '*' || c == '?') c = '_';
  }
  return IsValidLongName(probe);
}

std::string WithoutLeadingDots(const std::string& extension) {
  // Strips every leading dot, so ".txt" and "..txt" both give "txt"; an empty or all-dot text
  // gives "", which the callers' Require then refuses.
  const std::size_t first = extension.find_first_not_of('.');
  return first == std::string::npos ? "" : extension.substr(first);
}

}  // namespace

void Package::SetRegistryValue(const LineContext& line, uint32_t root, const std::string& key,
                               const std::string& name, uint32_t kind, const std::string& value,
                               uint32_t listMode) {
  // Root and list mode are checked here, the kind inside RegistryValueText, so all three fail
  // before the component is resolved.
  if (root > MSIDBWRAP_ROOT_USERS) InvalidArgument("unknown registry root " + std::to_string(root));
  Require(key, "registry key");
  if (listMode > MSIDBWRAP_LIST_PREPEND) InvalidArgument("unknown list mode " + std::to_string(listMode));
  const std::string text = RegistryValueText(kind, value, listMode);
  const std::string component = LineComponent(line, "TARGETDIR");
  // The installer numbers roots from -1 (user or machine) to 3 (users).
  Insert("Registry", {NewKey("Registry", "reg_" + line.feature), static_cast<int32_t>(root) - 1,
                      key, TextOrNull(name), TextOrNull(text), component});
}

void Package::CreateFolder(const LineContext& line, const std::string& folder) {
  Require(folder, "folder");
  const std::string directory = TargetFolder(folder);
  const std::string component = LineComponent(line, directory);
  // A folder that emplace finds already in createdFolders_ is refused as a key collision before
  // any row is written.
  if (!createdFolders_.emplace(directory, component).second) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "folder already created by this action: " + folder);
  }
  Insert("CreateFolder", {directory, component});
}

void Package::MoveFiles(const LineContext& line, const std::string& source,
                        const std::string& destination, const std::string& newName,
                        uint32_t mode) {
  // Cuts at the last separator: "C:\a\*.log" gives folder "C:\a" and name "*.log"; a path with no
  // separator has an empty folder and fails Require.
  const auto [sourceFolder, sourceName] = SplitFolderAndName(source);
  Require(sourceFolder, "source folder");
  if (!IsValidWildcardName(sourceName)) InvalidArgument("source name not allowed: " + sourceName);
  Require(destination, "destination folder");
  if (mode > 1) InvalidArgument("move mode must be 0 (copy) or 1 (move)");
  if (!newName.empty() && !IsValidLongName(newName)) InvalidArgument("new name not allowed: " + newName);
  // Folder columns name a property holding the path: a directory key is one.
  const std::string from = TargetFolder(sourceFolder);
  const std::string to = TargetFolder(destination);
  const std::string component = LineComponent(line, "TARGETDIR");
  // An empty new name leaves that column null; a given one becomes a name field made by
  // shortNames_ within the destination directory's name space.
  Insert("MoveFile", {NewKey("MoveFile", "move_" + line.feature), component, sourceName,
                      newName.empty() ? Cell() : Cell(shortNames_.NameField(NameSpace(to), newName)),
                      from, to, static_cast<int32_t>(mode)});
}

void Package::DeleteFiles(const LineContext& line, const std::string& path, uint32_t mode) {
  const auto [folder, name] = SplitFolderAndName(path);
  Require(folder, "folder of the files to delete");
  // An empty name is allowed and stored as null by TextOrNull.
  if (!name.empty() && !IsValidWildcardName(name)) InvalidArgument("file name not allowed: " + name);
  if (mode > 3) InvalidArgument("delete mode out of range: " + std::to_string(mode));
  // Mode 0 (neither flag) still deletes, at install time, as a delete action is meant to.
  const int32_t installMode = mode == 0 ? 1 : static_cast<int32_t>(mode);
  const std::string directory = TargetFolder(folder);
  const std::string component = LineComponent(line, "TARGETDIR");
  Insert("RemoveFile", {NewKey("RemoveFile", "rmf_" + line.feature), component,
                        TextOrNull(name), directory, installMode});
}

void Package::SetIniValue(const LineContext& line, const std::string& file,
                          const std::string& section, const std::string& key,
                          const std::string& value, uint32_t action) {
  const auto [folder, name] = SplitFolderAndName(file);
  if (!IsValidLongName(name)) InvalidArgument("INI file name not allowed: " + name);
  Require(section, "INI section");
  Require(key, "INI key");
  if (action > 4) InvalidArgument("INI action out of range: " + std::to_string(action));
  // Actions 2 and 4 go to RemoveIniFile and the others to IniFile; only action 2 may have an empty
  // value, which TextOrNull then stores as null.
  const bool remove = action == 2 || action == 4;
  if (action != 2) Require(value, "INI value");
  // No folder: the installer's default, the Windows folder.
  const std::string directory = folder.empty() ? std::string() : TargetFolder(folder);
  const std::string component = LineComponent(line, "TARGETDIR");
  const std::string table = remove ? "RemoveIniFile" : "IniFile";
  // The name field is made in the WindowsFolder name space when no folder is given, else in the
  // directory's own.
  Insert(table, {NewKey(table, "ini_" + line.feature),
                 shortNames_.NameField(directory.empty() ? "WindowsFolder" : NameSpace(directory), name),
                 TextOrNull(directory), section, key, TextOrNull(value),
                 static_cast<int32_t>(action), component});
}

void Package::SetEnvironment(const LineContext& line, const std::string& name,
                             const std::string& value) {
  // The name may start with any of the flag characters =+!-*, but some other character must
  // follow: "=+" alone is refused, "=+PATH" passes. The whole name, flags included, goes into the
  // row.
  const std::size_t variable = name.find_first_not_of("=+!-*");
  if (variable == std::string::npos) InvalidArgument("empty environment variable name");
  const std::string component = LineComponent(line, "TARGETDIR");
  Insert("Environment", {NewKey("Environment", "env_" + line.feature), name, TextOrNull(value),
                         component});
}

std::optional<std::string> Package::IconKey(const std::string& iconPath) {
  if (iconPath.empty()) return std::nullopt;
  std::error_code ec;
  std::string path = iconPath;
  // When the path is not found as given, backslashes become slashes and that form is used from
  // then on, as cache key and as stream source.
  if (!std::filesystem::is_regular_file(path, ec)) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    // An icon that is not on the build machine cannot be embedded; the entry goes without.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  }
  // icons_ maps a path to its key, so one icon file is embedded once however many entries use it.
  if (auto it = icons_.find(path); it != icons_.end()) return it->second;
  const std::string key = NewKey("Icon", "ico_" + SplitFolderAndName(path).second);
  const TableSchema& schema = Schema("Icon");
  if (tables_.insert("Icon").second) db_.EnsureTable(schema);
  db_.InsertWithStream(schema, {key, Cell()}, 2, path);
  icons_[path] = key;
  return key;
}

void Package::CreateExtension(const LineContext& line, const std::string& feature,
                              const std::string& extension, const std::string& progId,
                              const std::string& description, const std::string& icon,
                              int32_t iconIndex, const std::string& fileReference) {
  (void)line;
  const std::string ext = WithoutLeadingDots(extension);
  Require(ext, "extension");
  Require(fileReference, "file reference");
  // The range is checked before any lookup, so an out-of-range index fails even with an unknown
  // file reference.
  if (iconIndex < -32767 || iconIndex > 32767) InvalidArgument("icon index out of range");
  const std::string featureKey = FeatureKey(feature);
  // The file must have been added before; KeyPathComponent then gives the component the extension
  // is registered under.
  if (files_.count(fileReference) == 0) {
    throw WrapError(MSIDBWRAP_E_NOT_FOUND, "unknown file reference: " + fileReference);
  }
  const std::string component = KeyPathComponent(fileReference);
  // A duplicate is judged by extension and component together, via extensionComponents_.
  if (extensionComponents_.count({ext, component}) != 0) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "extension already registered: " + ext);
  }
  // The feature link comes before any row, so a failure there leaves no ProgId or Extension row.
  LinkFeature(featureKey, component);
  // A ProgId row is written only the first time that ProgId appears; later extensions sharing it
  // reuse the row. The icon index is stored only when an icon key was found.
  if (!progId.empty() && progIds_.insert(progId).second) {
    const std::optional<std::string> iconKey = IconKey(icon);
    Insert("ProgId", {progId, Cell(), Cell(), TextOrNull(description),
                      iconKey ? Cell(*iconKey) : Cell(), iconKey ? Cell(iconIndex) : Cell()});
  }
  Insert("Extension", {ext, component, TextOrNull(progId), Cell(), featureKey});
  extensionComponents_.emplace(ext, component);
  // CreateVerb checks extensions_, so a verb must come after its extension.
  extensions_.insert(ext);
}

void Package::CreateVerb(const LineContext& line, const std::string& extension,
                         const std::string& verb, const std::string& command,
                         const std::string& arguments, int32_t sequence) {
  (void)line;
  const std::string ext = WithoutLeadingDots(extension);
  Require(ext, "extension");
  Require(verb, "verb");
  // The length is counted in bytes of the text.
  if (verb.size() > 32) InvalidArgument("verb longer than 32 characters: " + verb);
  if (sequence < 0 || sequence > 32767) InvalidArgument("verb sequence out of range");
  if (extensions_.count(ext) == 0) {
    throw WrapError(MSIDBWRAP_E_NOT_FOUND, "verb for an extension not created: " + ext);
  }
  // A pair already in verbs_ is a key collision, checked only once the extension is known to
  // exist.
  if (!verbs_.emplace(ext, verb).second) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "verb exists: " + ext + " " + verb);
  }
  Insert("Verb", {ext, verb, sequence, TextOrNull(command), TextOrNull(arguments)});
}

void Package::CreateShortcut(const LineContext& line, const std::string& shortcutPath,
                             const std::string& target, const std::string& arguments,
                             const std::string& workingFolder, const std::string& description,
                             const std::string& icon, int32_t iconIndex, int32_t showCode,
                             const std::string& fileReference) {
  auto [folder, name] = SplitFolderAndName(shortcutPath);
  Require(folder, "shortcut folder");
  // The installer adds ".lnk" itself.
  if (name.size() > 4 && UpperCaseAscii(name.substr(name.size() - 4)) == ".LNK") name.resize(name.size() - 4);
  if (!IsValidLongName(name)) InvalidArgument("shortcut name not allowed: " + name);
  Require(target, "shortcut target");
  if (showCode != 0 && showCode != 1 && showCode != 3 && showCode != 7) {
    InvalidArgument("show code must be 0, 1, 3 or 7: " + std::to_string(showCode));
  }
  if (iconIndex < -32767 || iconIndex > 32767) InvalidArgument("icon index out of range");
  std::string component;
  std::string targetText = target;
  // With a file reference, target must name a feature and is written as its key, and the component
  // comes from the file. Without one, target is written as given and the line's component is used.
  if (!fileReference.empty()) {
    // Advertised: the target is the feature, the component starts the file.
    targetText = FeatureKey(target);
    if (files_.count(fileReference) == 0) {
      throw WrapError(MSIDBWRAP_E_NOT_FOUND, "unknown file reference: " + fileReference);
    }
    component = KeyPathComponent(fileReference);
    LinkFeature(targetText, component);
  }
  const std::string directory = TargetFolder(folder);
  if (component.empty()) component = LineComponent(line, "TARGETDIR");
  const std::string workingDirectory = workingFolder.empty() ? "" : TargetFolder(workingFolder);
  const std::optional<std::string> iconKey = IconKey(icon);
  // The name space adds ":shortcut", keeping shortcut short names apart from file names in the
  // same directory. A show code of 0 is stored as null.
  Insert("Shortcut", {NewKey("Shortcut", "sc_" + line.feature), directory,
                      shortNames_.NameField(NameSpace(directory) + ":shortcut", name), component, targetText,
                      TextOrNull(arguments), TextOrNull(description), Cell(),
                      iconKey ? Cell(*iconKey) : Cell(), iconKey ? Cell(iconIndex) : Cell(),
                      showCode == 0 ? Cell() : Cell(showCode), TextOrNull(workingDirectory)});
}

}  // namespace ziv::msidbwrap
