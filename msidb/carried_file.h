// One build-machine file that a command (ODBC driver, service, assembly) carries into the
// installer on its own: its information for the database, its place below "data\" in the
// current media folder, and its copy there.
#pragma once

#include <memory>
#include <string>

#include "libs/msidbwrap/msidbwrap.h"
#include "msidb/payload_storage.h"

namespace ziv {

class LineCompilation;
class PayloadSource;

class CarriedFile {
 public:
  // Opens the file named by the script (raising the file-open error when it cannot),
  // reads its size and version and adds the size to the current component's total.
  CarriedFile(LineCompilation& line, const std::string& scriptPath);
  ~CarriedFile();
  CarriedFile(const CarriedFile&) = delete;
  CarriedFile& operator=(const CarriedFile&) = delete;

  // The full build-machine path.
  [[nodiscard]] const std::string& Path() const;
  // Media folder + source storage path, as the database records the source.
  [[nodiscard]] const std::string& DatabaseSource() const { return databaseSource_; }
  // Valid as long as this object.
  [[nodiscard]] const FileInfoRecord& Record() const { return record_; }

  // Copies the file to the output folder's "data/" + media folder + storage path and
  // posts postPrefix + the script's path. Answers false when the post says the build was
  // cancelled.
  bool CopyAndPost(PayloadCopier& copier, const std::string& postPrefix) const;

 private:
  LineCompilation& line_;
  std::string scriptPath_;
  std::unique_ptr<PayloadSource> source_;
  CarriedFileInfo info_;
  std::string databaseSource_;
  FileInfoRecord record_{};
};

}  // namespace ziv
