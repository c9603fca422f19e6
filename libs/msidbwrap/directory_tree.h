// The folders of a database: folder texts become chains of Directory rows below TARGETDIR,
// each root with the Property row the setup fills in, and the short names unique per
// target folder.
#pragma once

#include <string>
#include <unordered_map>

#include "libs/msidbwrap/identifiers.h"
#include "libs/msidbwrap/package_tables.h"

namespace ziv::msidbwrap {

class DirectoryTree {
 public:
  explicit DirectoryTree(PackageTables& tables) : tables_(tables), shortNames_(tables.Texts()) {}

  // TARGETDIR, the root of every folder.
  void WriteRoot();

  // The directory key of a target folder text ("ROOT\a\b").
  std::string TargetFolder(const std::string& folder) { return Resolve(folder, "", false); }
  // The same for a file's folder: the chain of directories also names the folders of
  // the file's source path.
  std::string FileFolder(const std::string& folder, const std::string& sourceFolder) {
    return Resolve(folder, sourceFolder, true);
  }

  // The target path text of a directory, as component codes take it.
  const std::string& TargetPath(const std::string& directory) { return targetPath_[directory]; }

  // The short-name space of a directory: every directory row with the same target path.
  std::string NameSpace(const std::string& directory);
  // The installer's name field for a long name in a short-name space.
  std::string NameField(const std::string& space, const std::string& longName) {
    return shortNames_.NameField(space, longName);
  }

 private:
  std::string Resolve(const std::string& folder, const std::string& sourceFolder, bool withSource);
  std::string ResolveUncached(const std::string& folder, const std::string& sourceFolder,
                              bool withSource);
  std::string RootDirectory(const std::string& rootText);
  std::string ChildDirectory(const std::string& parent, char kind, const std::string& name);

  PackageTables& tables_;
  ShortNames shortNames_;
  std::unordered_map<std::string, std::string> byPath_;      // parent and name: key
  std::unordered_map<std::string, std::string> targetPath_;  // key: target path text
  std::unordered_map<std::string, std::string> resolved_;    // Resolve's answers
};

}  // namespace ziv::msidbwrap
