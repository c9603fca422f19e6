/*
 * Turns each configuration action into one table row. It checks the arguments, resolves folder
 * texts to directory keys through DirectoryTree, and takes the action's component without key path
 * from Components. It then inserts a Registry, CreateFolder, MoveFile, RemoveFile, IniFile or
 * Environment row, with a key derived from the line's feature. Every row except CreateFolder's
 * attaches to the action's TARGETDIR component, whatever folder it names; CreateFolder uses the
 * component of the created folder itself. Argument errors are raised before any component is made,
 * except the duplicate-folder check, which runs after its component exists.
 */
#include "libs/msidbwrap/configuration_rows.h"

#include "libs/msidbwrap/argument_checks.h"
#include "libs/msidbwrap/path_text.h"
#include "libs/msidbwrap/table_environment.h"
#include "libs/msidbwrap/table_ini_file.h"
#include "libs/msidbwrap/table_local_files.h"
#include "libs/msidbwrap/table_registry.h"

namespace ziv::msidbwrap {
namespace {

// The installer's Registry.Value text for a value of the given kind.
std::string RegistryValueText(uint32_t kind, const std::string& value, uint32_t listMode) {
  // DEFAULT passes the text through unchanged, including any installer prefix already in it.
  switch (kind) {
    case MSIDBWRAP_VALUE_DEFAULT:
      return value;
    case MSIDBWRAP_VALUE_STRING:
      // A leading "#" would make the installer read a number; "##" keeps it a string.
      return !value.empty() && value[0] == '#' ? "#" + value : value;
    // For example, "%PATH%;x" becomes "#%%PATH%;x".
    case MSIDBWRAP_VALUE_EXPAND:
      return "#%" + value;
    // APPEND puts the [~] marker before the value, PREPEND after it, and any other mode on both
    // sides; for example, "a[~]b" with APPEND gives "[~]a[~]b".
    case MSIDBWRAP_VALUE_MULTI:
      switch (listMode) {
        case MSIDBWRAP_LIST_APPEND:
          return "[~]" + value;
        case MSIDBWRAP_LIST_PREPEND:
          return value + "[~]";
        default:
          return "[~]" + value + "[~]";
      }
    // The hex text is taken as given; its digits are not checked here.
    case MSIDBWRAP_VALUE_BINARY:
      return "#x" + value;
    // An unknown kind stops here, before SetRegistryValue asks for a component.
    default:
      InvalidArgument("unknown registry value kind " + std::to_string(kind));
  }
}

// A file name or wildcard: any name character, '*' and '?' included.
bool IsValidWildcardName(const std::string& name) {
  // Wildcards are replaced with '_' so the long-name check accepts them; "*.txt" is tested as
  // "_.txt".
  std::string probe = name;
  for (char& c : probe) {
    if (c == '*' || c == '?') c = '_';
  }
  return IsValidLongName(probe);
}

// The directory whose action component carries every row in this file except CreateFolder's.
constexpr const char* kTargetDir = "TARGETDIR";

}  // namespace

void ConfigurationRows::SetRegistryValue(const LineContext& line, uint32_t root,
                                         const std::string& key, const std::string& name,
                                         uint32_t kind, const std::string& value,
                                         uint32_t listMode) {
  // All checks, including the value-kind check inside RegistryValueText, run before
  // ActionComponent, so a refused call leaves no Component or FeatureComponents row behind.
  if (root > MSIDBWRAP_ROOT_USERS) InvalidArgument("unknown registry root " + std::to_string(root));
  Require(key, "registry key");
  if (listMode > MSIDBWRAP_LIST_PREPEND)
    InvalidArgument("unknown list mode " + std::to_string(listMode));
  const std::string text = RegistryValueText(kind, value, listMode);
  // Because this component is the TARGETDIR one, all registry values of one action share a single
  // component.
  const std::string component = components_.ActionComponent(line, kTargetDir);
  tables_.Insert(
      RegistryRecord{.registry = tables_.NewKey(RegistryRecord::Schema(), "reg_" + line.feature),
                     // The installer numbers roots from -1 (user or machine) to 3 (users).
                     .root = static_cast<int32_t>(root) - 1,
                     .key = key,
                     .name = name,
                     .value = text,
                     .component = component});
}

void ConfigurationRows::CreateFolder(const LineContext& line, const std::string& folder) {
  Require(folder, "folder");
  const std::string directory = directories_.TargetFolder(folder);
  const std::string component = components_.ActionComponent(line, directory);
  // The same folder in the same action maps to the same component and is refused. The same folder
  // under another feature, condition or attributes gets a different component and is accepted.
  if (!createdFolders_.emplace(directory, component).second) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "folder already created by this action: " + folder);
  }
  tables_.Insert(CreateFolderRecord{.directory = directory, .component = component});
}

void ConfigurationRows::MoveFiles(const LineContext& line, const std::string& source,
                                  const std::string& destination, const std::string& newName,
                                  uint32_t mode) {
  // The last path segment is the name, which may hold wildcards; the folder part must not be
  // empty.
  const auto [sourceFolder, sourceName] = SplitFolderAndName(source);
  Require(sourceFolder, "source folder");
  if (!IsValidWildcardName(sourceName)) InvalidArgument("source name not allowed: " + sourceName);
  Require(destination, "destination folder");
  // The mode goes straight into the Options column unchanged.
  if (mode > 1) InvalidArgument("move mode must be 0 (copy) or 1 (move)");
  if (!newName.empty() && !IsValidLongName(newName))
    InvalidArgument("new name not allowed: " + newName);
  // Folder columns name a property holding the path: a directory key is one.
  const std::string from = directories_.TargetFolder(sourceFolder);
  const std::string to = directories_.TargetFolder(destination);
  const std::string component = components_.ActionComponent(line, kTargetDir);
  // An empty new name leaves DestName empty; otherwise NameField builds it in the destination
  // directory's name space, so it is checked against the other names of that target path.
  tables_.Insert(MoveFileRecord{
      .fileKey = tables_.NewKey(MoveFileRecord::Schema(), "move_" + line.feature),
      .component = component,
      .sourceName = sourceName,
      .destName =
          newName.empty() ? "" : directories_.NameField(directories_.NameSpace(to), newName),
      .sourceFolder = from,
      .destFolder = to,
      .options = static_cast<int32_t>(mode)});
}

void ConfigurationRows::DeleteFiles(const LineContext& line, const std::string& path,
                                    uint32_t mode) {
  // Unlike in MoveFiles, an empty file name is accepted here and written into the row as it is.
  const auto [folder, name] = SplitFolderAndName(path);
  Require(folder, "folder of the files to delete");
  if (!name.empty() && !IsValidWildcardName(name))
    InvalidArgument("file name not allowed: " + name);
  // Only modes 0 to 3 pass this check.
  if (mode > 3) InvalidArgument("delete mode out of range: " + std::to_string(mode));
  const std::string directory = directories_.TargetFolder(folder);
  const std::string component = components_.ActionComponent(line, kTargetDir);
  tables_.Insert(RemoveFileRecord{
      .fileKey = tables_.NewKey(RemoveFileRecord::Schema(), "rmf_" + line.feature),
      .component = component,
      .fileName = name,
      .dirProperty = directory,
      // Mode 0 (neither flag) still deletes, at install time, as a delete action is meant to.
      .installMode = mode == 0 ? 1 : static_cast<int32_t>(mode)});
}

void ConfigurationRows::SetIniValue(const LineContext& line, const std::string& file,
                                    const std::string& section, const std::string& key,
                                    const std::string& value, uint32_t action) {
  // The file name may not hold wildcards, but unlike in the other actions the folder may be empty.
  const auto [folder, name] = SplitFolderAndName(file);
  if (!IsValidLongName(name)) InvalidArgument("INI file name not allowed: " + name);
  Require(section, "INI section");
  Require(key, "INI key");
  if (action > 4) InvalidArgument("INI action out of range: " + std::to_string(action));
  // Action 2 is the only one that accepts an empty value.
  if (action != 2) Require(value, "INI value");
  // No folder: the installer's default, the Windows folder.
  const std::string directory = folder.empty() ? std::string() : directories_.TargetFolder(folder);
  const std::string component = components_.ActionComponent(line, kTargetDir);
  // Without a folder, the name is made in the WindowsFolder name space and DirProperty stays
  // empty. The key is left empty here and set just below from NewKey.
  IniFileRecord record{
      .key = "",
      .fileName = directories_.NameField(
          directory.empty() ? "WindowsFolder" : directories_.NameSpace(directory), name),
      .dirProperty = directory,
      .section = section,
      .entry = key,
      .value = value,
      .action = static_cast<int32_t>(action),
      .component = component};
  record.key = tables_.NewKey(record.Schema(), "ini_" + line.feature);
  tables_.Insert(record);
}

void ConfigurationRows::SetEnvironment(const LineContext& line, const std::string& name,
                                       const std::string& value) {
  // Leading characters from "=+!-*" are taken as prefixes, so a name made only of them, or an
  // empty name, has no variable and is refused. For example, "=-PATH" finds the variable at index
  // 2, and the whole name, prefixes included, goes into the row.
  const std::size_t variable = name.find_first_not_of("=+!-*");
  if (variable == std::string::npos) InvalidArgument("empty environment variable name");
  const std::string component = components_.ActionComponent(line, kTargetDir);
  tables_.Insert(EnvironmentRecord{
      .environment = tables_.NewKey(EnvironmentRecord::Schema(), "env_" + line.feature),
      .name = name,
      .value = value,
      .component = component});
}

}  // namespace ziv::msidbwrap
