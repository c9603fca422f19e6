/*
 * Opens a file, parses it as a PE image and finds its version resource. It prefers the standard
 * name and falls back to the first version entry, then reads the fixed version and the first
 * translation language. The other functions all go through ReadFileVersionInfoOf, which turns any
 * Error along the way into an empty result.
 */
#include "peres/file_version.h"

#include "peres/byte_source.h"
#include "peres/pe_image.h"
#include "peres/resource_tree.h"
#include "peres/tfile.h"

namespace ziv {

namespace {

// A version resource is a few kilobytes; a larger claim is damage, not data.
constexpr uint32_t kMaxVersionResource = 1u << 20;

}  // namespace

FileVersionInfo ReadFileVersionInfoOf(const std::string& path) {
  // Catching Error covers both failures to open the file and format errors from parsing.
  try {
    TFile file(path, 2, 0, 1);
    FileSource source(file);
    PeImage image = ParsePeImage(source);
    std::optional<ResourceDataEntry> entry =
        FindResourceData(source, image, rsrc::kVersion, rsrc::kVersionName);
    // Some linkers number the version resource differently; the first one is it then.
    if (!entry) entry = FindResourceData(source, image, rsrc::kVersion, std::nullopt);
    // The size cap is checked before ReadBytes, so a damaged entry does not allocate a huge
    // buffer.
    if (!entry || entry->size > kMaxVersionResource) return {};
    std::vector<uint8_t> data = source.ReadBytes(entry->fileOffset, entry->size);
    VersionNode root = ParseVersionResource(data);
    return FileVersionInfo{ReadFixedFileVersion(data, root),
                           ReadFirstTranslationLanguage(data, root)};
  } catch (const Error&) {
    // Unreadable files and files that are no images simply have no version.
    return {};
  }
}

std::optional<FixedFileVersion> ReadFixedFileVersionOf(const std::string& path) {
  return ReadFileVersionInfoOf(path).version;
}

std::string FileVersionText(const FixedFileVersion& version) {
  // High 0x00010002 and low 0x00030004 give 1.2.3.4.
  return std::to_string(version.high >> 16) + "." + std::to_string(version.high & 0xFFFF) + "." +
         std::to_string(version.low >> 16) + "." + std::to_string(version.low & 0xFFFF);
}

void ReadFileVersion(const std::string& path, FileVersionParts& parts, uint32_t& high,
                     uint32_t& low) {
  std::optional<FixedFileVersion> version = ReadFixedFileVersionOf(path);
  if (!version) {
    parts = FileVersionParts{};
    return;
  }
  high = version->high;
  low = version->low;
  // For example, high 0x00050001 splits into major 5 and minor 1.
  parts.major = static_cast<uint16_t>(version->high >> 16);
  parts.minor = static_cast<uint16_t>(version->high & 0xFFFF);
  parts.release = static_cast<uint16_t>(version->low >> 16);
  parts.build = static_cast<uint16_t>(version->low & 0xFFFF);
}

std::string ReadFileVersion(const std::string& path) {
  FileVersionParts parts;
  uint32_t high = 0;
  uint32_t low = 0;
  ReadFileVersion(path, parts, high, low);
  return std::to_string(parts.major) + "." + std::to_string(parts.minor) + "." +
         std::to_string(parts.release) + "." + std::to_string(parts.build);
}

}  // namespace ziv
