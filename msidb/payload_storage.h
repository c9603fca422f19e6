// What every command that carries a build-machine file into the installer shares: the
// file's storage path below "data\", its size and version, and the copy into the
// output folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

namespace ziv {

class BuildReporter;
class PayloadSource;

inline constexpr const char* kUnversionedFile = "0.0.0.0";

// The path a source file is kept under in a web media block, in the setup's '\' form:
// its drive part (on this build machine the root "/") turned into "_", then the rest of
// the path: "/src/app/a.exe" gives "_\src\app\a.exe". A path without a drive part is only
// turned into the '\' form.
std::string SourceStoragePath(const std::string& path);

struct CarriedFileInfo {
  std::uint64_t size = 0;
  std::string version;  // "major.minor.build.revision", kUnversionedFile without one
  // A versioned file's language: the first translation of its version resource.
  std::optional<std::uint16_t> language;
};

// A file that cannot be opened fails with the file-open error.
CarriedFileInfo ReadCarriedFileInfo(const std::string& path);
CarriedFileInfo ReadCarriedFileInfo(const PayloadSource& source);

// Copies payload files into the output folder, creating their folders on the way.
class PayloadCopier {
 public:
  explicit PayloadCopier(BuildReporter& reporter) : reporter_(reporter) {}

  // Copies source to target (build-machine paths), replacing an existing file. Raises
  // "Unable to copy file to " + target when the target cannot be written, the file-open
  // error when the source cannot be read, and "Aborted by user" when the build is
  // cancelled in the middle of a large file. No partial target is left behind. When the
  // system gave a reason for a failed write (a full disk), it is logged first.
  void Copy(const std::string& source, const std::string& target);
  void Copy(const PayloadSource& source, const std::string& target);

 private:
  BuildReporter& reporter_;
  // Folders made by this copier; files of one folder usually come together.
  std::unordered_set<std::string> madeFolders_;
};

std::string UnableToCopyText(const std::string& target);

}  // namespace ziv
