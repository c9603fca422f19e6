// The rows of file types and shortcuts: Extension with its ProgId and Verb rows, Shortcut,
// and the Icon rows both draw on. Advertised entries need their file as a key path.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "libs/msidbwrap/action_requests.h"
#include "libs/msidbwrap/components.h"
#include "libs/msidbwrap/directory_tree.h"
#include "libs/msidbwrap/file_rows.h"
#include "libs/msidbwrap/package_tables.h"

namespace ziv::msidbwrap {

class FileTypeRows {
 public:
  FileTypeRows(PackageTables& tables, DirectoryTree& directories, Components& components,
               FileRows& files)
      : tables_(tables), directories_(directories), components_(components), files_(files) {}

  void CreateExtension(const std::string& feature, const std::string& extension,
                       const std::string& progId, const std::string& description,
                       const std::string& icon, int32_t iconIndex,
                       const std::string& fileReference);
  void CreateVerb(const std::string& extension, const std::string& verb, const std::string& command,
                  const std::string& arguments, int32_t sequence);
  void CreateShortcut(const LineContext& line, const std::string& shortcutPath,
                      const std::string& target, const std::string& arguments,
                      const std::string& workingFolder, const std::string& description,
                      const std::string& icon, int32_t iconIndex, int32_t showCode,
                      const std::string& fileReference);

 private:
  // The Icon key of an icon file on the build machine, embedded once; nothing for no icon
  // or one that is not there to embed.
  std::optional<std::string> IconKey(const std::string& iconPath);
  // The component whose key path is the referenced file.
  std::string KeyPathComponentOf(const std::string& fileReference);

  PackageTables& tables_;
  DirectoryTree& directories_;
  Components& components_;
  FileRows& files_;
  std::set<std::string> progIds_;
  std::set<std::string> extensions_;
  std::set<std::pair<std::string, std::string>> extensionComponents_;
  std::set<std::pair<std::string, std::string>> verbs_;
  std::unordered_map<std::string, std::string> icons_;  // icon path: Icon key
};

}  // namespace ziv::msidbwrap
