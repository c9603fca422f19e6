// The file version of any file, read from the fixed file information of its
// version resource (32- and 64-bit images alike), as installed-file records need it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "peres/version_resource.h"

namespace ziv {

struct FileVersionParts {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t release = 0;
  uint16_t build = 0;
};

// What an installer records of a file's version resource.
struct FileVersionInfo {
  std::optional<FixedFileVersion> version;  // nothing: no valid fixed file information
  std::optional<uint16_t> language;         // of the first translation
};

// Nothing of either when the file cannot be read, is no PE image or has no version resource.
FileVersionInfo ReadFileVersionInfoOf(const std::string& path);

// The version of the file's version resource; nothing when the file cannot be
// read, is no PE image or has no valid fixed file information.
std::optional<FixedFileVersion> ReadFixedFileVersionOf(const std::string& path);

// "major.minor.release.build".
std::string FileVersionText(const FixedFileVersion& version);

// Fills the four parts and the two halves; without version information the
// parts are 0 and the halves stay as the caller had them.
void ReadFileVersion(const std::string& path, FileVersionParts& parts, uint32_t& high,
                     uint32_t& low);

// "major.minor.release.build", "0.0.0.0" for a file without version information.
std::string ReadFileVersion(const std::string& path);

}  // namespace ziv
