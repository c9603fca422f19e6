// The bounds-checked reader of a resource section: the whole tree, or the way
// to one resource.
#include <algorithm>
#include <set>

#include "peres/resource_directory_format.h"
#include "peres/resource_tree.h"

namespace ziv {

namespace {

// The resource area of an image: the bytes from the resource RVA to the end of
// the raw data of the section that holds it.
struct ResourceArea {
  std::vector<uint8_t> bytes;
  uint32_t rva = 0;
};

std::optional<ResourceArea> LoadArea(ByteSource& source, const PeImage& image) {
  PeDataDirectory dir = image.Directory(pe::kDirectoryResource);
  if (dir.rva == 0 || dir.size == 0) return std::nullopt;
  const PeSection* s = image.SectionForRva(dir.rva);
  if (s == nullptr) throw PeFormatError("Resource directory outside every section");
  uint64_t within = dir.rva - s->virtualAddress;
  if (within >= s->sizeOfRawData) throw PeFormatError("Resource directory outside the file");
  uint64_t offset = uint64_t{s->pointerToRawData} + within;
  uint64_t size = s->sizeOfRawData - within;
  if (offset >= image.fileSize) throw PeFormatError("Resource directory outside the file");
  size = std::min<uint64_t>(size, image.fileSize - offset);
  ResourceArea area;
  area.bytes = source.ReadBytes(offset, static_cast<size_t>(size));
  area.rva = dir.rva;
  return area;
}

struct RawEntry {
  ResourceKey key;
  bool subdirectory = false;
  uint32_t target = 0;  // offset in the area, without the subdirectory bit
};

struct RawDirectory {
  ResourceDirectoryInfo info;
  std::vector<RawEntry> entries;
};

ResourceKey ReadKey(const ResourceArea& area, uint32_t nameField) {
  if ((nameField & rsrc::kSubdirectoryBit) == 0) {
    if (nameField > 0xFFFF) throw PeFormatError("Invalid resource identifier");
    return ResourceKey::Id(static_cast<uint16_t>(nameField));
  }
  uint32_t at = nameField & ~rsrc::kSubdirectoryBit;
  if (!InBounds(area.bytes.size(), at, 2)) throw PeFormatError("Resource name outside the section");
  uint16_t length = GetU16(area.bytes, at);
  if (!InBounds(area.bytes.size(), uint64_t{at} + 2, uint64_t{length} * 2)) {
    throw PeFormatError("Resource name outside the section");
  }
  std::u16string name;
  for (uint16_t i = 0; i < length; ++i)
    name.push_back(static_cast<char16_t>(GetU16(area.bytes, at + 2 + i * 2u)));
  return ResourceKey::Name(std::move(name));
}

RawDirectory ReadDirectory(const ResourceArea& area, uint32_t at) {
  const auto& b = area.bytes;
  if (!InBounds(b.size(), at, rsrc::kDirectoryHeaderSize))
    throw PeFormatError("Resource directory outside the section");
  RawDirectory dir;
  dir.info.characteristics = GetU32(b, at);
  dir.info.timeDateStamp = GetU32(b, at + 4);
  dir.info.majorVersion = GetU16(b, at + 8);
  dir.info.minorVersion = GetU16(b, at + 10);
  uint32_t count = uint32_t{GetU16(b, at + 12)} + GetU16(b, at + 14);
  if (!InBounds(b.size(), uint64_t{at} + rsrc::kDirectoryHeaderSize,
                uint64_t{count} * rsrc::kDirectoryEntrySize)) {
    throw PeFormatError("Resource directory entries outside the section");
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t e = at + rsrc::kDirectoryHeaderSize + i * rsrc::kDirectoryEntrySize;
    RawEntry entry;
    entry.key = ReadKey(area, GetU32(b, e));
    uint32_t offset = GetU32(b, e + 4);
    entry.subdirectory = (offset & rsrc::kSubdirectoryBit) != 0;
    entry.target = offset & ~rsrc::kSubdirectoryBit;
    dir.entries.push_back(std::move(entry));
  }
  return dir;
}

ResourceDataEntry ReadDataEntry(const ResourceArea& area, const PeImage& image, uint32_t at) {
  if (!InBounds(area.bytes.size(), at, rsrc::kDataEntrySize))
    throw PeFormatError("Resource data entry outside the section");
  ResourceDataEntry entry;
  entry.rva = GetU32(area.bytes, at);
  entry.size = GetU32(area.bytes, at + 4);
  entry.codePage = GetU32(area.bytes, at + 8);
  // Empty data needs no bytes, wherever its RVA points.
  if (entry.size == 0) return entry;
  std::optional<uint64_t> offset = image.RvaToOffset(entry.rva, entry.size);
  if (!offset) throw PeFormatError("Resource data outside the file");
  entry.fileOffset = *offset;
  return entry;
}

// Walks the directory tables of one area. They must form a tree: a table
// reached twice is a loop or a shared table, both of which would multiply the
// work of every reader. Shared data entries could make a small file expand
// into huge copies, so the data read is capped too.
class TreeReader {
 public:
  TreeReader(ByteSource& source, const PeImage& image, const ResourceArea& area)
      : source_(source), image_(image), area_(area), dataLimit_(2 * image.fileSize) {}

  void Read(ResourceTree& tree) {
    RawDirectory root = Enter(0);
    tree.info = root.info;
    ReadTables(root, tree.types, "Resource type without a directory",
               [this](const RawDirectory& table, ResourceNames& names) {
                 return ReadNames(table, names);
               });
  }

 private:
  // Reads the table each entry of dir points to into the map under the entry's
  // key; readTable fills it in, and a table that keeps nothing is dropped.
  template <typename Map, typename ReadTable>
  void ReadTables(const RawDirectory& dir, Map& map, const char* notATable, ReadTable readTable) {
    for (const RawEntry& entry : dir.entries) {
      if (!entry.subdirectory) throw PeFormatError(notATable);
      RawDirectory table = Enter(entry.target);
      auto& node = map[entry.key];
      node.info = table.info;
      if (!readTable(table, node)) map.erase(entry.key);
    }
  }

  // Each returns whether the table kept anything.
  bool ReadNames(const RawDirectory& typeDir, ResourceNames& names) {
    ReadTables(typeDir, names.names, "Resource name without a directory",
               [this](const RawDirectory& table, ResourceLanguages& languages) {
                 return ReadLanguages(table, languages);
               });
    return !names.names.empty();
  }

  bool ReadLanguages(const RawDirectory& nameDir, ResourceLanguages& languages) {
    for (const RawEntry& languageEntry : nameDir.entries) {
      if (languageEntry.subdirectory) throw PeFormatError("Resource directory nested too deep");
      ResourceDataEntry data = ReadDataEntry(area_, image_, languageEntry.target);
      dataTotal_ += data.size;
      if (dataTotal_ > dataLimit_) throw PeFormatError("Resource data larger than the file");
      ResourceEntry entry;
      entry.data = source_.ReadBytes(data.fileOffset, data.size);
      entry.codePage = data.codePage;
      entry.reserved = GetU32(area_.bytes, languageEntry.target + 12);
      languages.languages[languageEntry.key] = std::move(entry);
    }
    return !languages.languages.empty();
  }

  RawDirectory Enter(uint32_t at) {
    if (!seen_.insert(at).second) throw PeFormatError("Resource directory loop");
    return ReadDirectory(area_, at);
  }

  ByteSource& source_;
  const PeImage& image_;
  const ResourceArea& area_;
  const uint64_t dataLimit_;
  uint64_t dataTotal_ = 0;
  std::set<uint32_t> seen_;
};

}  // namespace

ResourceTree ReadResourceTree(ByteSource& source, const PeImage& image) {
  ResourceTree tree;
  std::optional<ResourceArea> area = LoadArea(source, image);
  if (!area) return tree;
  TreeReader(source, image, *area).Read(tree);
  return tree;
}

std::optional<ResourceDataEntry> FindResourceData(ByteSource& source, const PeImage& image,
                                                  uint16_t type, std::optional<uint16_t> name) {
  std::optional<ResourceArea> area = LoadArea(source, image);
  if (!area) return std::nullopt;
  auto findSubdirectory = [&](uint32_t at, std::optional<uint16_t> id) -> std::optional<uint32_t> {
    for (const RawEntry& e : ReadDirectory(*area, at).entries) {
      if (!e.subdirectory) continue;
      if (!id || (!e.key.named && e.key.id == *id)) return e.target;
    }
    return std::nullopt;
  };
  std::optional<uint32_t> typeDir = findSubdirectory(0, type);
  if (!typeDir) return std::nullopt;
  std::optional<uint32_t> nameDir = findSubdirectory(*typeDir, name);
  if (!nameDir) return std::nullopt;
  for (const RawEntry& e : ReadDirectory(*area, *nameDir).entries) {
    if (!e.subdirectory) return ReadDataEntry(*area, image, e.target);
  }
  return std::nullopt;
}

}  // namespace ziv
