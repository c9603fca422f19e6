#include "peres/resource_tree.h"

#include <algorithm>
#include <set>

#include "platform/ascii_case.h"

namespace ziv {

namespace {

constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint32_t kDirectoryHeaderSize = 16;
constexpr uint32_t kDirectoryEntrySize = 8;
constexpr uint32_t kDataEntrySize = 16;
// Data blobs start on 8-byte boundaries, as the resource compilers lay them out.
constexpr uint32_t kDataAlignment = 8;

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
  if ((nameField & kSubdirectoryBit) == 0) {
    if (nameField > 0xFFFF) throw PeFormatError("Invalid resource identifier");
    return ResourceKey::Id(static_cast<uint16_t>(nameField));
  }
  uint32_t at = nameField & ~kSubdirectoryBit;
  if (!InBounds(area.bytes.size(), at, 2)) throw PeFormatError("Resource name outside the section");
  uint16_t length = GetU16(area.bytes, at);
  if (!InBounds(area.bytes.size(), uint64_t{at} + 2, uint64_t{length} * 2)) {
    throw PeFormatError("Resource name outside the section");
  }
  std::u16string name;
  for (uint16_t i = 0; i < length; ++i) name.push_back(static_cast<char16_t>(GetU16(area.bytes, at + 2 + i * 2u)));
  return ResourceKey::Name(std::move(name));
}

RawDirectory ReadDirectory(const ResourceArea& area, uint32_t at) {
  const auto& b = area.bytes;
  if (!InBounds(b.size(), at, kDirectoryHeaderSize)) throw PeFormatError("Resource directory outside the section");
  RawDirectory dir;
  dir.info.characteristics = GetU32(b, at);
  dir.info.timeDateStamp = GetU32(b, at + 4);
  dir.info.majorVersion = GetU16(b, at + 8);
  dir.info.minorVersion = GetU16(b, at + 10);
  uint32_t count = uint32_t{GetU16(b, at + 12)} + GetU16(b, at + 14);
  if (!InBounds(b.size(), uint64_t{at} + kDirectoryHeaderSize, uint64_t{count} * kDirectoryEntrySize)) {
    throw PeFormatError("Resource directory entries outside the section");
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t e = at + kDirectoryHeaderSize + i * kDirectoryEntrySize;
    RawEntry entry;
    entry.key = ReadKey(area, GetU32(b, e));
    uint32_t offset = GetU32(b, e + 4);
    entry.subdirectory = (offset & kSubdirectoryBit) != 0;
    entry.target = offset & ~kSubdirectoryBit;
    dir.entries.push_back(std::move(entry));
  }
  return dir;
}

ResourceDataEntry ReadDataEntry(const ResourceArea& area, const PeImage& image, uint32_t at) {
  if (!InBounds(area.bytes.size(), at, kDataEntrySize)) throw PeFormatError("Resource data entry outside the section");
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

// Directory tables must form a tree: a table reached twice is a loop or a
// shared table, both of which would multiply the work of every reader.
void Visit(std::set<uint32_t>& seen, uint32_t at) {
  if (!seen.insert(at).second) throw PeFormatError("Resource directory loop");
}

void AppendName(std::vector<uint8_t>& out, const std::u16string& name) {
  AppendU16(out, static_cast<uint16_t>(name.size()));
  for (char16_t c : name) AppendU16(out, static_cast<uint16_t>(c));
}

}  // namespace

ResourceKey ResourceKey::Name(std::string_view asciiName) {
  std::u16string name;
  for (char c : asciiName) name.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return Name(std::move(name));
}

bool ResourceKeyLess::operator()(const ResourceKey& a, const ResourceKey& b) const {
  if (a.named != b.named) return a.named;
  if (!a.named) return a.id < b.id;
  size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperAscii(a.name[i]);
    char16_t y = UpperAscii(b.name[i]);
    if (x != y) return x < y;
  }
  return a.name.size() < b.name.size();
}

const ResourceEntry* ResourceTree::Find(const ResourceKey& type, const ResourceKey& name,
                                        const ResourceKey& language) const {
  auto t = types.find(type);
  if (t == types.end()) return nullptr;
  auto n = t->second.names.find(name);
  if (n == t->second.names.end()) return nullptr;
  auto l = n->second.languages.find(language);
  if (l == n->second.languages.end()) return nullptr;
  return &l->second;
}

void ResourceTree::Set(const ResourceKey& type, const ResourceKey& name, const ResourceKey& language,
                       ResourceEntry entry) {
  types[type].names[name].languages[language] = std::move(entry);
}

bool ResourceTree::Erase(const ResourceKey& type, const ResourceKey& name, const ResourceKey& language) {
  auto t = types.find(type);
  if (t == types.end()) return false;
  auto n = t->second.names.find(name);
  if (n == t->second.names.end()) return false;
  if (n->second.languages.erase(language) == 0) return false;
  if (n->second.languages.empty()) t->second.names.erase(n);
  if (t->second.names.empty()) types.erase(t);
  return true;
}

ResourceTree ReadResourceTree(ByteSource& source, const PeImage& image) {
  ResourceTree tree;
  std::optional<ResourceArea> area = LoadArea(source, image);
  if (!area) return tree;
  // Shared data entries could make a small file expand into huge copies.
  const uint64_t dataLimit = 2 * image.fileSize;
  uint64_t dataTotal = 0;
  std::set<uint32_t> seen;
  Visit(seen, 0);
  RawDirectory root = ReadDirectory(*area, 0);
  tree.info = root.info;
  for (const RawEntry& typeEntry : root.entries) {
    if (!typeEntry.subdirectory) throw PeFormatError("Resource type without a directory");
    Visit(seen, typeEntry.target);
    RawDirectory typeDir = ReadDirectory(*area, typeEntry.target);
    ResourceNames& names = tree.types[typeEntry.key];
    names.info = typeDir.info;
    for (const RawEntry& nameEntry : typeDir.entries) {
      if (!nameEntry.subdirectory) throw PeFormatError("Resource name without a directory");
      Visit(seen, nameEntry.target);
      RawDirectory nameDir = ReadDirectory(*area, nameEntry.target);
      ResourceLanguages& languages = names.names[nameEntry.key];
      languages.info = nameDir.info;
      for (const RawEntry& languageEntry : nameDir.entries) {
        if (languageEntry.subdirectory) throw PeFormatError("Resource directory nested too deep");
        ResourceDataEntry data = ReadDataEntry(*area, image, languageEntry.target);
        dataTotal += data.size;
        if (dataTotal > dataLimit) throw PeFormatError("Resource data larger than the file");
        ResourceEntry entry;
        entry.data = source.ReadBytes(data.fileOffset, data.size);
        entry.codePage = data.codePage;
        entry.reserved = GetU32(area->bytes, languageEntry.target + 12);
        languages.languages[languageEntry.key] = std::move(entry);
      }
      if (languages.languages.empty()) names.names.erase(nameEntry.key);
    }
    if (names.names.empty()) tree.types.erase(typeEntry.key);
  }
  return tree;
}

std::optional<ResourceDataEntry> FindResourceData(ByteSource& source, const PeImage& image, uint16_t type,
                                                  std::optional<uint16_t> name) {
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

std::vector<uint8_t> BuildResourceSection(const ResourceTree& tree, uint32_t sectionRva) {
  auto tableSize = [](size_t entries) { return kDirectoryHeaderSize + static_cast<uint32_t>(entries) * kDirectoryEntrySize; };

  // First pass: offsets of every table, data entry, name and blob.
  uint32_t cursor = tableSize(tree.types.size());
  std::vector<uint32_t> typeTables;
  for (const auto& [type, names] : tree.types) {
    typeTables.push_back(cursor);
    cursor += tableSize(names.names.size());
  }
  std::vector<uint32_t> languageTables;
  size_t leafCount = 0;
  for (const auto& [type, names] : tree.types) {
    for (const auto& [name, languages] : names.names) {
      languageTables.push_back(cursor);
      cursor += tableSize(languages.languages.size());
      leafCount += languages.languages.size();
    }
  }
  const uint32_t dataEntriesStart = cursor;
  cursor += static_cast<uint32_t>(leafCount) * kDataEntrySize;

  // Names, each stored once per appearance.
  std::vector<uint8_t> nameBytes;
  std::map<const ResourceKey*, uint32_t> nameOffsets;
  const uint32_t namesStart = cursor;
  auto placeName = [&](const ResourceKey& key) {
    if (!key.named) return;
    nameOffsets[&key] = namesStart + static_cast<uint32_t>(nameBytes.size());
    AppendName(nameBytes, key.name);
  };
  for (const auto& [type, names] : tree.types) {
    placeName(type);
    for (const auto& [name, languages] : names.names) {
      placeName(name);
      for (const auto& [language, entry] : languages.languages) placeName(language);
    }
  }
  cursor = static_cast<uint32_t>(AlignUp(namesStart + nameBytes.size(), kDataAlignment));
  std::vector<uint32_t> blobOffsets;
  for (const auto& [type, names] : tree.types) {
    for (const auto& [name, languages] : names.names) {
      for (const auto& [language, entry] : languages.languages) {
        blobOffsets.push_back(cursor);
        uint64_t next = AlignUp(uint64_t{cursor} + entry.data.size(), kDataAlignment);
        if (next > 0x7FFFFFFFu) throw PeFormatError("Resources too large");
        cursor = static_cast<uint32_t>(next);
      }
    }
  }
  // The section ends right after the last blob; only the blobs before it are padded.
  uint32_t end = blobOffsets.empty() ? cursor : 0;
  {
    size_t i = 0;
    for (const auto& [type, names] : tree.types)
      for (const auto& [name, languages] : names.names)
        for (const auto& [language, entry] : languages.languages) {
          // An empty blob still gets a byte, so its RVA lies inside the section.
          end = std::max<uint32_t>(end, blobOffsets[i] + static_cast<uint32_t>(std::max<size_t>(entry.data.size(), 1)));
          ++i;
        }
  }

  // Second pass: write.
  std::vector<uint8_t> out(end, 0);
  auto writeHeader = [&](uint32_t at, const ResourceDirectoryInfo& info, auto const& map) {
    uint16_t named = 0;
    uint16_t ids = 0;
    for (const auto& item : map) (item.first.named ? named : ids)++;
    PutU32(out, at, info.characteristics);
    PutU32(out, at + 4, info.timeDateStamp);
    PutU16(out, at + 8, info.majorVersion);
    PutU16(out, at + 10, info.minorVersion);
    PutU16(out, at + 12, named);
    PutU16(out, at + 14, ids);
  };
  auto keyField = [&](const ResourceKey& key) -> uint32_t {
    return key.named ? (kSubdirectoryBit | nameOffsets.at(&key)) : key.id;
  };

  writeHeader(0, tree.info, tree.types);
  size_t typeIndex = 0;
  size_t nameIndex = 0;
  size_t leafIndex = 0;
  for (const auto& [type, names] : tree.types) {
    uint32_t rootEntry = kDirectoryHeaderSize + static_cast<uint32_t>(typeIndex) * kDirectoryEntrySize;
    PutU32(out, rootEntry, keyField(type));
    PutU32(out, rootEntry + 4, kSubdirectoryBit | typeTables[typeIndex]);
    writeHeader(typeTables[typeIndex], names.info, names.names);
    size_t nameSlot = 0;
    for (const auto& [name, languages] : names.names) {
      uint32_t typeEntry = typeTables[typeIndex] + kDirectoryHeaderSize + static_cast<uint32_t>(nameSlot) * kDirectoryEntrySize;
      PutU32(out, typeEntry, keyField(name));
      PutU32(out, typeEntry + 4, kSubdirectoryBit | languageTables[nameIndex]);
      writeHeader(languageTables[nameIndex], languages.info, languages.languages);
      size_t languageSlot = 0;
      for (const auto& [language, entry] : languages.languages) {
        uint32_t nameEntry =
            languageTables[nameIndex] + kDirectoryHeaderSize + static_cast<uint32_t>(languageSlot) * kDirectoryEntrySize;
        uint32_t dataEntry = dataEntriesStart + static_cast<uint32_t>(leafIndex) * kDataEntrySize;
        PutU32(out, nameEntry, keyField(language));
        PutU32(out, nameEntry + 4, dataEntry);
        PutU32(out, dataEntry, sectionRva + blobOffsets[leafIndex]);
        PutU32(out, dataEntry + 4, static_cast<uint32_t>(entry.data.size()));
        PutU32(out, dataEntry + 8, entry.codePage);
        PutU32(out, dataEntry + 12, entry.reserved);
        std::copy(entry.data.begin(), entry.data.end(), out.begin() + blobOffsets[leafIndex]);
        ++languageSlot;
        ++leafIndex;
      }
      ++nameSlot;
      ++nameIndex;
    }
    ++typeIndex;
  }
  std::copy(nameBytes.begin(), nameBytes.end(), out.begin() + namesStart);
  return out;
}

}  // namespace ziv
