/*
 * Rewrites an executable's version resource in place. It locates the resource, parses a copy of
 * its bytes, overwrites four strings under one string table within their existing space, and sets
 * the fixed file version from the dotted product version. The bytes are then written back at the
 * same file offset. When the image carries a nonzero checksum, the checksum is recomputed over the
 * whole file with the new bytes and written afterwards. The non-throwing wrapper swallows every
 * failure.
 */
#include "peres/version_update.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "peres/ansi_text.h"
#include "peres/byte_source.h"
#include "peres/pe_image.h"
#include "peres/resource_locator.h"
#include "peres/resource_tree.h"
#include "peres/tfile.h"
#include "peres/version_resource.h"

namespace ziv {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::optional<uint16_t> ParsePart(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Nine digits at most keep the running value within 32 bits; larger values such as 65536 are
  // rejected after the loop.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

// Overwrites a text value with the new text. The recorded lengths stay as they
// are; the new text is cut to the old text's length, and what is left of the old
// text is cleared, so a shorter text reads as itself and not as its start
// followed by the rest of the old one.
void OverwriteText(std::vector<uint8_t>& data, const VersionNode& node, const std::string& text) {
  // Capacity counts the old text's characters up to its terminator, leaving room for one
  // terminator. With a 10-byte value holding "Acme" and its terminator, capacity is 4, so "Ab" is
  // written as A, b, 0, 0 and "Longer" as "Long".
  size_t capacity = 0;
  while (capacity * 2 + 2 <= node.valueSize && GetU16(data, node.valueOffset + capacity * 2) != 0)
    ++capacity;
  std::u16string wide = AnsiToUtf16(text);
  if (wide.size() > capacity) wide.resize(capacity);
  for (size_t i = 0; i < capacity; ++i) {
    PutU16(data, node.valueOffset + i * 2, i < wide.size() ? static_cast<uint16_t>(wide[i]) : 0);
  }
}

}  // namespace

ProductFileVersion ParseProductVersion(const std::string& text) {
  uint16_t parts[4] = {0, 0, 0, 0};
  // valid stays 4 when the text simply runs out: "1.2" gives high 0x00010002 and low 0, while
  // "1.2.x.4" sets valid to 2 and leaves low at 0.
  int valid = 4;
  std::string_view rest = text;
  for (int i = 0; i < 4; ++i) {
    if (rest.empty()) break;
    size_t dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    std::optional<uint16_t> value = ParsePart(part);
    if (!value) {
      valid = i;
      break;
    }
    parts[i] = *value;
  }
  ProductFileVersion version;
  if (valid >= 2) version.high = (uint32_t{parts[0]} << 16) | parts[1];
  if (valid >= 4) version.low = (uint32_t{parts[2]} << 16) | parts[3];
  return version;
}

void UpdateVersionResourceOrThrow(const std::string& path, const std::string& productVersion,
                                  const std::string& companyName,
                                  const std::string& fileDescription,
                                  const std::string& legalNotice) {
  ProductFileVersion version = ParseProductVersion(productVersion);
  // Opened as existing, for reading and writing, so one descriptor serves locating, reading and
  // the in-place write.
  TFile file(path, 2, 2, 0);
  FileSource source(file);
  LocatedResource located = LocateResource(source, rsrc::kVersion, rsrc::kVersionName);
  std::vector<uint8_t> data = source.ReadBytes(located.fileOffset, located.size);

  std::optional<VersionNode> root;
  try {
    root = ParseVersionResource(data);
  } catch (const PeFormatError&) {
    root.reset();
  }
  const std::pair<std::u16string_view, const std::string*> strings[] = {
      {u"CompanyName", &companyName},
      {u"FileDescription", &fileDescription},
      {u"FileVersion", &productVersion},
      {u"LegalCopyright", &legalNotice},
  };
  for (const auto& [key, value] : strings) {
    const VersionNode* node =
        root ? FindVersionNode(*root, {u"VS_VERSION_INFO", u"StringFileInfo", u"040904e4", key})
             : nullptr;
    if (node == nullptr) throw ResourceUpdateError("Unexpected version resource format (1)");
    OverwriteText(data, *node, *value);
  }
  // root is present here, because the loop above raises on its first key otherwise.
  if (root->valueSize < version::kFixedInfoSize)
    throw ResourceUpdateError("Unexpected version resource format (2)");
  if (GetU32(data, root->valueOffset) != version::kFixedInfoSignature) {
    throw ResourceUpdateError("Unexpected version resource format (3)");
  }
  PutU32(data, root->valueOffset + version::kFileVersionMsOffset, version.high);
  PutU32(data, root->valueOffset + version::kFileVersionLsOffset, version.low);

  // A checksum the linker set would be stale after the rewrite; keep it right.
  const uint64_t checkSumOffset = uint64_t{source.U32(60)} + 4 + pe::kFileHeaderSize + 64;
  std::optional<uint32_t> checkSum;
  if (source.U32(checkSumOffset) != 0) {
    // The checksum is taken over the file as it will be after the write, with the new resource
    // bytes placed at their offset.
    std::vector<uint8_t> whole = source.ReadBytes(0, static_cast<size_t>(source.Size()));
    std::copy(data.begin(), data.end(),
              whole.begin() + static_cast<std::ptrdiff_t>(located.fileOffset));
    checkSum = ComputePeChecksum(whole, checkSumOffset);
  }
  // Resource data is written first, then the checksum field; both go to fixed offsets, so the
  // file's size does not change.
  file.Seek(static_cast<int64_t>(located.fileOffset));
  file.WriteExact(data.data(), data.size());
  if (checkSum) {
    uint8_t field[4];
    PutU32(field, 0, *checkSum);
    file.Seek(static_cast<int64_t>(checkSumOffset));
    file.WriteExact(field, sizeof field);
  }
  file.Close();
}

void UpdateVersionResource(const std::string& path, const std::string& productVersion,
                           const std::string& companyName, const std::string& fileDescription,
                           const std::string& legalNotice) {
  try {
    UpdateVersionResourceOrThrow(path, productVersion, companyName, fileDescription, legalNotice);
  } catch (...) {
    // The build goes on with the stub as it was; a version text is not worth a failed build.
  }
}

}  // namespace ziv
