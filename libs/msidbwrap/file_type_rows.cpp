/*
 * Writes the Extension, ProgId, Verb, Shortcut and Icon rows through the shared package tables,
 * and checks every argument of a call before any of its rows goes in. Extensions and advertised
 * shortcuts use the component whose key path is their file. FileRows supplies that component, and
 * it is linked to the feature. The sets kept here refuse a repeated extension for one component
 * and a repeated verb for one extension. They also make sure each ProgId is written once and each
 * icon file is embedded once. A verb needs its extension to have been created first by
 * CreateExtension on the same object.
 */
#include "libs/msidbwrap/file_type_rows.h"

#include <filesystem>

#include "libs/msidbwrap/argument_checks.h"
#include "libs/msidbwrap/path_text.h"
#include "libs/msidbwrap/table_file_types.h"
#include "libs/msidbwrap/table_shortcut.h"

namespace ziv::msidbwrap {
namespace {

// Only leading dots are stripped, so ".txt" and "..txt" both give "txt". An extension made only of
// dots gives "", which then goes to Require.
std::string WithoutLeadingDots(const std::string& extension) {
  const std::size_t first = extension.find_first_not_of('.');
  return first == std::string::npos ? "" : extension.substr(first);
}

void CheckIconIndex(int32_t iconIndex) {
  if (iconIndex < -32767 || iconIndex > 32767) InvalidArgument("icon index out of range");
}

}  // namespace

std::optional<std::string> FileTypeRows::IconKey(const std::string& iconPath) {
  if (iconPath.empty()) return std::nullopt;
  std::error_code ec;
  std::string path = iconPath;
  // A path not found as written is tried again with backslashes turned into slashes. The cache and
  // the Icon row use whichever spelling was found, so "ico\app.ico" and "ico/app.ico" share one
  // key when only the second exists.
  if (!std::filesystem::is_regular_file(path, ec)) {
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    // An icon that is not on the build machine cannot be embedded; the entry goes without.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  }
  if (auto it = icons_.find(path); it != icons_.end()) return it->second;
  // The key is made unique in the Icon table, starting from "ico_" plus the file's name, e.g.
  // "ico_app.ico".
  const std::string key =
      tables_.NewKey(IconRecord::Schema(), "ico_" + SplitFolderAndName(path).second);
  tables_.InsertWithStream(IconRecord{.name = key, .dataFile = path});
  icons_[path] = key;
  return key;
}

std::string FileTypeRows::KeyPathComponentOf(const std::string& fileReference) {
  // The check comes first, so an unknown reference is reported with its text before
  // KeyPathComponent is reached, since that call may split a component off a shared one.
  if (!files_.Contains(fileReference)) {
    throw WrapError(MSIDBWRAP_E_NOT_FOUND, "unknown file reference: " + fileReference);
  }
  return files_.KeyPathComponent(fileReference);
}

void FileTypeRows::CreateExtension(const std::string& feature, const std::string& extension,
                                   const std::string& progId, const std::string& description,
                                   const std::string& icon, int32_t iconIndex,
                                   const std::string& fileReference) {
  const std::string ext = WithoutLeadingDots(extension);
  Require(ext, "extension");
  Require(fileReference, "file reference");
  CheckIconIndex(iconIndex);
  const std::string featureKey = components_.FeatureKey(feature);
  const std::string component = KeyPathComponentOf(fileReference);
  // Collisions are counted per extension and component together. An extension may be registered
  // again for another file's component, but not twice for the same component.
  if (extensionComponents_.count({ext, component}) != 0) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "extension already registered: " + ext);
  }
  components_.LinkFeature(featureKey, component);
  // A ProgId row is written only for the first extension that names that ProgId. Later extensions
  // reuse it, and their description and icon are not used.
  if (!progId.empty() && progIds_.insert(progId).second) {
    const std::optional<std::string> iconKey = IconKey(icon);
    // The icon index goes in only together with an icon key, so an icon missing from the build
    // machine leaves both fields empty.
    tables_.Insert(
        ProgIdRecord{.progId = progId,
                     .parent = "",
                     .classId = "",
                     .description = description,
                     .icon = iconKey.value_or(""),
                     .iconIndex = iconKey ? std::optional<int32_t>(iconIndex) : std::nullopt});
  }
  tables_.Insert(ExtensionRecord{.extension = ext,
                                 .component = component,
                                 .progId = progId,
                                 .mime = "",
                                 .feature = featureKey});
  // extensions_ is what CreateVerb checks. It holds the extension without its component.
  extensionComponents_.emplace(ext, component);
  extensions_.insert(ext);
}

void FileTypeRows::CreateVerb(const std::string& extension, const std::string& verb,
                              const std::string& command, const std::string& arguments,
                              int32_t sequence) {
  const std::string ext = WithoutLeadingDots(extension);
  Require(ext, "extension");
  Require(verb, "verb");
  if (verb.size() > 32) InvalidArgument("verb longer than 32 characters: " + verb);
  // The verb must be at most 32 characters, and its sequence must lie in 0..32767.
  if (sequence < 0 || sequence > 32767) InvalidArgument("verb sequence out of range");
  if (extensions_.count(ext) == 0) {
    throw WrapError(MSIDBWRAP_E_NOT_FOUND, "verb for an extension not created: " + ext);
  }
  // verbs_ is keyed by extension and verb only, so a verb can be given once per extension,
  // whichever components registered that extension.
  if (!verbs_.emplace(ext, verb).second) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "verb exists: " + ext + " " + verb);
  }
  tables_.Insert(VerbRecord{.extension = ext,
                            .verb = verb,
                            .sequence = sequence,
                            .command = command,
                            .argument = arguments});
}

void FileTypeRows::CreateShortcut(const LineContext& line, const std::string& shortcutPath,
                                  const std::string& target, const std::string& arguments,
                                  const std::string& workingFolder, const std::string& description,
                                  const std::string& icon, int32_t iconIndex, int32_t showCode,
                                  const std::string& fileReference) {
  auto [folder, name] = SplitFolderAndName(shortcutPath);
  Require(folder, "shortcut folder");
  // The installer adds ".lnk" itself.
  if (name.size() > 4 && UpperCaseAscii(name.substr(name.size() - 4)) == ".LNK")
    name.resize(name.size() - 4);
  // By this point a name longer than four characters has lost a trailing ".lnk" in any letter case
  // ("App.LNK" becomes "App"). A name that is just ".lnk" stays and is checked as it is.
  if (!IsValidLongName(name)) InvalidArgument("shortcut name not allowed: " + name);
  Require(target, "shortcut target");
  // A show code of 0 leaves ShowCmd empty; the other allowed values go in as given.
  if (showCode != 0 && showCode != 1 && showCode != 3 && showCode != 7) {
    InvalidArgument("show code must be 0, 1, 3 or 7: " + std::to_string(showCode));
  }
  CheckIconIndex(iconIndex);
  std::string component;
  std::string targetText = target;
  if (!fileReference.empty()) {
    // Advertised: the target is the feature, the component starts the file.
    targetText = components_.FeatureKey(target);
    component = KeyPathComponentOf(fileReference);
    components_.LinkFeature(targetText, component);
  }
  const std::string directory = directories_.TargetFolder(folder);
  // A shortcut without a file reference takes its target text as given and goes into the component
  // of the line's action under TARGETDIR.
  if (component.empty()) component = components_.ActionComponent(line, "TARGETDIR");
  // An empty working folder leaves WkDir empty; otherwise the folder is resolved like the
  // shortcut's own folder.
  const std::string workingDirectory =
      workingFolder.empty() ? "" : directories_.TargetFolder(workingFolder);
  const std::optional<std::string> iconKey = IconKey(icon);
  // The Shortcut key is made unique from "sc_" plus the line's feature. The name is drawn under
  // the folder's name space with ":shortcut" appended, so generated short names of shortcuts are
  // unique among the names kept under that key.
  tables_.Insert(ShortcutRecord{
      .shortcut = tables_.NewKey(ShortcutRecord::Schema(), "sc_" + line.feature),
      .directory = directory,
      .name = directories_.NameField(directories_.NameSpace(directory) + ":shortcut", name),
      .component = component,
      .target = targetText,
      .arguments = arguments,
      .description = description,
      .hotkey = std::nullopt,
      .icon = iconKey.value_or(""),
      .iconIndex = iconKey ? std::optional<int32_t>(iconIndex) : std::nullopt,
      .showCmd = showCode == 0 ? std::nullopt : std::optional<int32_t>(showCode),
      .wkDir = workingDirectory});
}

}  // namespace ziv::msidbwrap
