#include "libs/msidbwrap/directory_tree.h"

#include <vector>

#include "libs/msidbwrap/argument_checks.h"
#include "libs/msidbwrap/path_text.h"
#include "libs/msidbwrap/table_directory.h"
#include "libs/msidbwrap/table_property.h"

namespace ziv::msidbwrap {
namespace {

constexpr const char* kTargetDir = "TARGETDIR";

bool SameText(const std::string& a, const std::string& b) {
  return UpperCaseAscii(a) == UpperCaseAscii(b);
}

}  // namespace

void DirectoryTree::WriteRoot() {
  tables_.ClaimKey(DirectoryRecord::Schema(), kTargetDir);
  tables_.Insert(DirectoryRecord{.directory = kTargetDir, .parent = "", .defaultDir = "SourceDir"});
  targetPath_[kTargetDir] = "";
}

std::string DirectoryTree::NameSpace(const std::string& directory) {
  return "T:" + UpperCaseAscii(targetPath_[directory]);
}

std::string DirectoryTree::Resolve(const std::string& folder, const std::string& sourceFolder,
                                   bool withSource) {
  // Once resolved, a folder text always leads to the same directory row; the many files of
  // one folder need not split and compare its path again.
  std::string memoKey;
  memoKey.reserve(folder.size() + sourceFolder.size() + 2);
  memoKey += withSource ? 's' : 't';
  memoKey += folder;
  memoKey += '\x1f';
  if (withSource) memoKey += sourceFolder;
  if (auto it = resolved_.find(memoKey); it != resolved_.end()) return it->second;
  std::string directory = ResolveUncached(folder, sourceFolder, withSource);
  resolved_.emplace(std::move(memoKey), directory);
  return directory;
}

std::string DirectoryTree::RootDirectory(const std::string& rootText) {
  const std::string rootId = std::string("root\x1f") + UpperCaseAscii(rootText);
  if (auto it = byPath_.find(rootId); it != byPath_.end()) return it->second;
  // The root folder text (usually a placeholder the setup fills in) is the value of a
  // property named after the directory, which the installer takes as the folder's path.
  std::string base;
  for (char c : rootText) {
    if (c != '$') base += c;
  }
  const std::string key = tables_.NewKey(DirectoryRecord::Schema(), "DIR_" + UpperCaseAscii(base));
  tables_.ClaimKey(PropertyRecord::Schema(), key);
  std::string path = rootText;
  if (path.back() == ':') path += '\\';
  tables_.Insert(DirectoryRecord{.directory = key, .parent = kTargetDir, .defaultDir = "."});
  tables_.Insert(PropertyRecord{.property = key, .value = path});
  byPath_[rootId] = key;
  targetPath_[key] = rootText;
  return key;
}

std::string DirectoryTree::ResolveUncached(const std::string& folder,
                                           const std::string& sourceFolder, bool withSource) {
  const std::vector<std::string> target = PathSegments(folder);
  if (target.empty()) InvalidArgument("empty folder");
  std::string current = RootDirectory(target[0]);
  const std::vector<std::string> rest(target.begin() + 1, target.end());
  if (!withSource) {
    for (const std::string& part : rest) current = ChildDirectory(current, 'p', part);
    return current;
  }
  // Folders that end both paths alike are one directory row; the other source folders hang
  // below the root without a target folder of their own, the other target folders without a
  // source folder of their own.
  const std::vector<std::string> source = PathSegments(sourceFolder);
  std::size_t paired = 0;
  while (paired < rest.size() && paired < source.size() &&
         SameText(rest[rest.size() - 1 - paired], source[source.size() - 1 - paired])) {
    ++paired;
  }
  for (std::size_t i = 0; i + paired < source.size(); ++i) {
    current = ChildDirectory(current, 's', source[i]);
  }
  for (std::size_t i = 0; i < rest.size(); ++i) {
    current = ChildDirectory(current, i + paired < rest.size() ? 't' : 'p', rest[i]);
  }
  return current;
}

// kind: 's' a source folder only, 't' a target folder only, 'p' both.
std::string DirectoryTree::ChildDirectory(const std::string& parent, char kind,
                                          const std::string& name) {
  if (!IsValidLongName(name)) InvalidArgument("folder name not allowed: " + name);
  const std::string id = parent + '\x1f' + kind + UpperCaseAscii(name);
  if (auto it = byPath_.find(id); it != byPath_.end()) return it->second;
  std::string defaultDir;
  switch (kind) {
    case 's':
      defaultDir = ".:" + shortNames_.NameField(parent + ":source", name);
      break;
    case 't':
      defaultDir = shortNames_.NameField(NameSpace(parent), name) + ":.";
      break;
    default:
      defaultDir = shortNames_.NameField(NameSpace(parent), name);
      break;
  }
  const std::string key = tables_.NewKey(DirectoryRecord::Schema(), "DIR_" + UpperCaseAscii(name));
  tables_.Insert(DirectoryRecord{.directory = key, .parent = parent, .defaultDir = defaultDir});
  byPath_[id] = key;
  targetPath_[key] = kind == 's' ? targetPath_[parent] : targetPath_[parent] + "\\" + name;
  return key;
}

}  // namespace ziv::msidbwrap
