// The files of a database (the File table, SelfReg for files that register themselves,
// Media for the disks): each file in the component of its action and folder, or in one of
// its own where the installer needs the file as a key path.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "libs/msidbwrap/action_requests.h"
#include "libs/msidbwrap/components.h"
#include "libs/msidbwrap/directory_tree.h"
#include "libs/msidbwrap/package_tables.h"
#include "platform/text_pool.h"

namespace ziv::msidbwrap {

class FileRows {
 public:
  FileRows(PackageTables& tables, DirectoryTree& directories, Components& components)
      : tables_(tables),
        directories_(directories),
        components_(components),
        texts_(tables.Texts()) {}

  enum class Placement {
    kShared,         // the component the action's files share in the folder
    kOwnComponent,   // a new component with the file as its key path
    kIntoComponent,  // the given component
  };

  // Refuses a file the installer cannot hold.
  static void Check(const FileRequest& file);
  // Writes the file's rows; answers its key, the file reference.
  std::string Add(const LineContext& line, const FileRequest& file, Placement placement,
                  const std::string& component = "");
  // The rows of MSIDBWrap_InstallFile.
  std::string InstallFile(const LineContext& line, const FileRequest& file);

  bool Contains(const std::string& fileKey) const { return Find(fileKey) != nullptr; }
  // Raises WrapError (MSIDBWRAP_E_NOT_FOUND) for a key that is not a file's.
  std::string ComponentOf(const std::string& fileKey) const;
  // The component that has the file as its key path, split off from a shared one if needed.
  std::string KeyPathComponent(const std::string& fileKey);

  // One Media row per disk used (disk 1 when none was).
  void WriteMedia();

 private:
  // Numbers in texts_: the files of a folder share their component and directory, and
  // many folders hold files of the same names.
  struct Entry {
    uint32_t component = TextPool::kNone, directory = 0, targetName = 0;
  };

  PackageTables& tables_;
  DirectoryTree& directories_;
  Components& components_;
  const Entry* Find(const std::string& fileKey) const;
  Entry* Find(const std::string& fileKey) {
    return const_cast<Entry*>(std::as_const(*this).Find(fileKey));
  }

  TextPool& texts_;                // the database's
  std::vector<Entry> entryByKey_;  // by the number of the file key's text; kNone: no file
  std::map<uint32_t, int32_t> lastSequenceByDisk_;
  int32_t sequence_ = 0;
};

}  // namespace ziv::msidbwrap
