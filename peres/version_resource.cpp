/*
 * Parses a version resource into a VersionNode tree. Each node has a 6-byte header giving its
 * length, value length and type, followed by a zero-terminated UTF-16 key, a 4-byte-aligned value
 * and 4-byte-aligned children. Every offset is clamped to the parent's end. Lookups then walk the
 * tree by key path, and the readers take values by offset from the same bytes the tree was parsed
 * from.
 */
#include "peres/version_resource.h"

#include <algorithm>

#include "peres/byte_source.h"
#include "peres/pe_image.h"
#include "platform/ascii_case.h"

namespace ziv {

namespace {

// Real version resources nest four deep (root, file info, table, string); a
// little slack covers unusual writers while keeping recursion bounded.
constexpr int kMaxDepth = 8;
constexpr size_t kNodeHeaderSize = 6;

size_t Align4(size_t v) { return (v + 3) & ~size_t{3}; }

// Example: a root at 0 with key VS_VERSION_INFO (15 characters and a terminator, 32 bytes) ends
// its key at 38, so its value starts at 40; a 52-byte binary value then puts the first child at
// 92.
VersionNode ParseNode(std::span<const uint8_t> data, size_t offset, size_t limit, int depth) {
  if (depth > kMaxDepth) throw PeFormatError("Version resource nested too deep");
  if (!InBounds(limit, offset, kNodeHeaderSize))
    throw PeFormatError("Version resource node outside its parent");
  VersionNode node;
  node.offset = offset;
  node.length = GetU16(data, offset);
  node.valueLength = GetU16(data, offset + 2);
  node.type = GetU16(data, offset + 4);
  if (node.length < kNodeHeaderSize) throw PeFormatError("Version resource node too short");
  // Some writers round the last node's length past its parent; the parent's end wins.
  node.end = std::min(offset + node.length, limit);
  size_t at = offset + kNodeHeaderSize;
  for (;;) {
    if (!InBounds(node.end, at, 2)) throw PeFormatError("Version resource key not terminated");
    char16_t c = static_cast<char16_t>(GetU16(data, at));
    at += 2;
    if (c == 0) break;
    node.key.push_back(c);
  }
  node.valueOffset = std::min(Align4(at), node.end);
  // For text values the recorded length counts characters, so it is doubled to get bytes.
  size_t wanted = node.type == 1 ? size_t{node.valueLength} * 2 : node.valueLength;
  node.valueSize = std::min(wanted, node.end - node.valueOffset);
  size_t child = Align4(node.valueOffset + node.valueSize);
  // A child is parsed only while a whole header fits before the parent's end; fewer leftover bytes
  // are treated as padding.
  while (child + kNodeHeaderSize <= node.end) {
    VersionNode c = ParseNode(data, child, node.end, depth + 1);
    child = Align4(c.end);
    node.children.push_back(std::move(c));
  }
  return node;
}

}  // namespace

VersionNode ParseVersionResource(std::span<const uint8_t> data) {
  return ParseNode(data, 0, data.size(), 0);
}

bool VersionKeyEquals(std::u16string_view a, std::u16string_view b) {
  return SameTextIgnoreCase(a, b);
}

const VersionNode* FindVersionNode(const VersionNode& root,
                                   std::initializer_list<std::u16string_view> path) {
  auto it = path.begin();
  // The root's own key must match the first element, and an empty path finds nothing.
  if (it == path.end() || !VersionKeyEquals(root.key, *it)) return nullptr;
  const VersionNode* node = &root;
  for (++it; it != path.end(); ++it) {
    const VersionNode* next = nullptr;
    // When keys repeat, the first child with a matching key wins.
    for (const VersionNode& child : node->children) {
      if (VersionKeyEquals(child.key, *it)) {
        next = &child;
        break;
      }
    }
    if (next == nullptr) return nullptr;
    node = next;
  }
  return node;
}

std::optional<FixedFileVersion> ReadFixedFileVersion(std::span<const uint8_t> data,
                                                     const VersionNode& root) {
  if (root.valueSize < version::kFixedInfoSize) return std::nullopt;
  if (GetU32(data, root.valueOffset) != version::kFixedInfoSignature) return std::nullopt;
  return FixedFileVersion{GetU32(data, root.valueOffset + version::kFileVersionMsOffset),
                          GetU32(data, root.valueOffset + version::kFileVersionLsOffset)};
}

std::optional<uint16_t> ReadFirstTranslationLanguage(std::span<const uint8_t> data,
                                                     const VersionNode& root) {
  const VersionNode* translation =
      FindVersionNode(root, {u"VS_VERSION_INFO", u"VarFileInfo", u"Translation"});
  if (translation == nullptr || translation->valueSize < 4 ||
      translation->valueOffset > data.size() || data.size() - translation->valueOffset < 4) {
    return std::nullopt;
  }
  const size_t at = translation->valueOffset;
  // The language id is the first 16-bit value, read little-endian.
  return static_cast<uint16_t>(data[at] | (data[at + 1] << 8));
}

}  // namespace ziv
