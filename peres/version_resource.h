// The node tree of a version resource (key, value, children, 4-byte aligned) read
// from its bytes with every length checked, and the fixed file information in it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ziv {

struct VersionNode {
  size_t offset = 0;  // first byte of the node in the resource data
  size_t end = 0;     // one past its last byte
  uint16_t length = 0;
  uint16_t valueLength = 0;
  uint16_t type = 0;  // 1 text, 0 binary
  std::u16string key;
  size_t valueOffset = 0;
  size_t valueSize = 0;  // value bytes present in the node (text: 2 per character)
  std::vector<VersionNode> children;
};

namespace version {
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr size_t kFixedInfoSize = 52;
constexpr size_t kFileVersionMsOffset = 8;
constexpr size_t kFileVersionLsOffset = 12;
}  // namespace version

// Parses the node at the start of data; PeFormatError when its lengths do not fit.
VersionNode ParseVersionResource(std::span<const uint8_t> data);

// Follows keys from the root (whose own key is the first element), comparing the
// letters a to z without regard to case; nothing when a key is missing.
const VersionNode* FindVersionNode(const VersionNode& root,
                                   std::initializer_list<std::u16string_view> path);

// Keys are compared as the system compares them: only a to z fold to upper case.
bool VersionKeyEquals(std::u16string_view a, std::u16string_view b);

struct FixedFileVersion {
  uint32_t high = 0;  // major << 16 | minor
  uint32_t low = 0;   // release << 16 | build
};

// The file version of the root's fixed file information; nothing when the root
// has no value of the fixed size or the signature is wrong.
std::optional<FixedFileVersion> ReadFixedFileVersion(std::span<const uint8_t> data,
                                                     const VersionNode& root);

// The language id of the first translation listed under VarFileInfo\Translation (pairs of
// language id and code page); nothing when there is none.
std::optional<uint16_t> ReadFirstTranslationLanguage(std::span<const uint8_t> data,
                                                     const VersionNode& root);

}  // namespace ziv
