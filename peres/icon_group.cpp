/*
 * Replaces a named icon group in an executable with the images of an .ico file. The icon file is
 * read whole and parsed into its header plus, for each image, its directory entry and data. Each
 * image is then written as an icon resource, and the group resource is rebuilt from the header and
 * a 14-byte entry per image. Identifiers from the replaced group are reused in order, and further
 * ones are searched from the lowest of them, or from 50. All changes go through one ResourceUpdate
 * that is committed at the end.
 */
#include "peres/icon_group.h"

#include <algorithm>
#include <optional>
#include <set>

#include "peres/ansi_text.h"
#include "peres/byte_source.h"
#include "peres/pe_image.h"
#include "peres/resource_update.h"
#include "peres/tfile.h"

namespace ziv {

namespace {

using rsrc::kLanguage;
constexpr uint16_t kFirstFreeIdentifier = 50;
constexpr size_t kIconHeaderSize = 6;
constexpr size_t kIconEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;
constexpr size_t kEntryPrefix = 12;  // what the group entry repeats of the file entry
// Files above 64 MiB are refused before any buffer is allocated.
constexpr int64_t kMaxIconFile = 64 << 20;

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path) {
  try {
    TFile file(path, 2, 0, 1);
    int64_t size = file.Size();
    if (size > kMaxIconFile) return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.ReadExact(bytes.data(), bytes.size());
    return bytes;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Identifiers of the icons a group resource lists, in entry order.
std::vector<uint16_t> GroupIdentifiers(const std::vector<uint8_t>& group) {
  std::vector<uint16_t> ids;
  // A group shorter than its header lists nothing, and entries cut off by the end of the data are
  // dropped.
  if (group.size() < kIconHeaderSize) return ids;
  size_t count = GetU16(group, 4);
  for (size_t i = 0; i < count; ++i) {
    size_t at = kIconHeaderSize + i * kGroupEntrySize;
    if (at + kGroupEntrySize > group.size()) break;
    // The icon identifier sits right after the 12 bytes copied from the file entry.
    ids.push_back(GetU16(group, at + kEntryPrefix));
  }
  return ids;
}

}  // namespace

IconFile ParseIconFile(std::span<const uint8_t> bytes) {
  // The reserved field must be 0 and the type 1, so cursor files and other data are rejected.
  if (bytes.size() < kIconHeaderSize || GetU16(bytes, 0) != 0 || GetU16(bytes, 2) != 1) {
    throw PeFormatError("Not an icon file");
  }
  IconFile icon;
  icon.header.assign(bytes.begin(), bytes.begin() + kIconHeaderSize);
  size_t count = GetU16(bytes, 4);
  if (count == 0) throw PeFormatError("Icon file without images");
  if (!InBounds(bytes.size(), kIconHeaderSize, count * kIconEntrySize))
    throw PeFormatError("Icon directory truncated");
  for (size_t i = 0; i < count; ++i) {
    size_t at = kIconHeaderSize + i * kIconEntrySize;
    uint32_t size = GetU32(bytes, at + 8);
    uint32_t offset = GetU32(bytes, at + 12);
    // Zero-sized images and images reaching past the end of the file are rejected before anything
    // is copied.
    if (size == 0 || !InBounds(bytes.size(), offset, size))
      throw PeFormatError("Icon image outside the file");
    IconImage image;
    image.entry.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + kIconEntrySize));
    image.data.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    icon.images.push_back(std::move(image));
  }
  return icon;
}

void ReplaceIconGroup(const std::string& exePath, const std::string& iconPath,
                      const std::string& groupName) {
  std::optional<std::vector<uint8_t>> bytes = ReadWholeFile(iconPath);
  if (!bytes) return;
  try {
    // The whole icon file is checked before the executable is touched: a damaged
    // icon must not cost the executable the group it has.
    IconFile icon = ParseIconFile(*bytes);
    ResourceUpdate update(exePath);
    const ResourceKey group = ResourceKey::Name(AnsiToUtf16(groupName));
    const ResourceKey iconType = ResourceKey::Id(rsrc::kIcon);
    const ResourceKey groupType = ResourceKey::Id(rsrc::kGroupIcon);

    std::vector<uint16_t> reused;
    uint16_t smallest = kFirstFreeIdentifier;
    if (const ResourceEntry* old =
            update.Resources().Find(groupType, group, ResourceKey::Id(kLanguage))) {
      reused = GroupIdentifiers(old->data);
      if (!reused.empty()) smallest = *std::min_element(reused.begin(), reused.end());
      // The old group and every icon it listed are deleted, so icons from a larger earlier group
      // do not linger.
      update.Delete(groupType, group, kLanguage);
      for (uint16_t id : reused) update.Delete(iconType, ResourceKey::Id(id), kLanguage);
    }

    auto used = [&](uint16_t id) {
      auto type = update.Resources().types.find(iconType);
      return type != update.Resources().types.end() &&
             type->second.names.count(ResourceKey::Id(id)) != 0;
    };
    std::vector<uint8_t> groupData = icon.header;
    for (size_t i = 0; i < icon.images.size(); ++i) {
      uint32_t id;
      // For example, if the old group listed 60 and 61 and the new file has 3 images, images 0 and
      // 1 take 60 and 61. Image 2 then searches upward from 60 for the first identifier the icon
      // type does not hold.
      if (i < reused.size()) {
        id = reused[i];
      } else {
        id = smallest;
        while (id <= 0xFFFF && used(static_cast<uint16_t>(id))) ++id;
        if (id > 0xFFFF) throw PeFormatError("No free icon identifier");
      }
      update.Write(iconType, ResourceKey::Id(static_cast<uint16_t>(id)), kLanguage,
                   icon.images[i].data);
      // Each group entry is the file entry's first 12 bytes followed by the 2-byte identifier,
      // which takes the place of the file's 4-byte offset.
      groupData.insert(groupData.end(), icon.images[i].entry.begin(),
                       icon.images[i].entry.begin() + kEntryPrefix);
      AppendU16(groupData, static_cast<uint16_t>(id));
    }
    update.Write(groupType, group, kLanguage, std::move(groupData));
    // Commit runs only after every identifier is assigned, so running out of identifiers throws
    // before it.
    update.Commit();
  } catch (...) {
    // An icon is not worth a failed build; the executable stays as it was.
  }
}

}  // namespace ziv
