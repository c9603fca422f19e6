// The builder that lays a resource tree out as a resource section: a layout
// step that gives every table, data entry, name and blob its offset, then a
// writer that fills them in.
#include <algorithm>
#include <map>

#include "peres/resource_directory_format.h"
#include "peres/resource_tree.h"

namespace ziv {

namespace {

using rsrc::kDataEntrySize;
using rsrc::kDirectoryEntrySize;
using rsrc::kDirectoryHeaderSize;
using rsrc::kSubdirectoryBit;

// Data blobs start on 8-byte boundaries, as the resource compilers lay them out.
constexpr uint32_t kDataAlignment = 8;

uint32_t TableSize(size_t entries) {
  return kDirectoryHeaderSize + static_cast<uint32_t>(entries) * kDirectoryEntrySize;
}

template <typename Visit>
void ForEachEntry(const ResourceTree& tree, Visit visit) {
  for (const auto& [type, names] : tree.types) {
    for (const auto& [name, languages] : names.names) {
      for (const auto& [language, entry] : languages.languages) visit(entry);
    }
  }
}

// Offsets in the section, in this order: the root table, a table of names per
// type, a table of languages per name, the data entries, the names, the blobs.
struct SectionLayout {
  std::vector<uint32_t> nameTables;      // per type
  std::vector<uint32_t> languageTables;  // per name, over all types
  uint32_t dataEntries = 0;
  uint32_t names = 0;
  std::vector<uint8_t> nameBytes;  // each name stored once per appearance
  std::map<const ResourceKey*, uint32_t> nameOffsets;
  std::vector<uint32_t> blobs;  // per entry
  uint32_t end = 0;
};

void AppendName(std::vector<uint8_t>& out, const std::u16string& name) {
  AppendU16(out, static_cast<uint16_t>(name.size()));
  for (char16_t c : name) AppendU16(out, static_cast<uint16_t>(c));
}

// Returns the end of the data entries.
uint32_t PlaceTables(const ResourceTree& tree, SectionLayout& layout) {
  uint32_t cursor = TableSize(tree.types.size());
  for (const auto& [type, names] : tree.types) {
    layout.nameTables.push_back(cursor);
    cursor += TableSize(names.names.size());
  }
  size_t entryCount = 0;
  for (const auto& [type, names] : tree.types) {
    for (const auto& [name, languages] : names.names) {
      layout.languageTables.push_back(cursor);
      cursor += TableSize(languages.languages.size());
      entryCount += languages.languages.size();
    }
  }
  layout.dataEntries = cursor;
  return cursor + static_cast<uint32_t>(entryCount) * kDataEntrySize;
}

// Returns where the blobs start.
uint32_t PlaceNames(const ResourceTree& tree, SectionLayout& layout, uint32_t start) {
  layout.names = start;
  auto place = [&](const ResourceKey& key) {
    if (!key.named) return;
    layout.nameOffsets[&key] = start + static_cast<uint32_t>(layout.nameBytes.size());
    AppendName(layout.nameBytes, key.name);
  };
  for (const auto& [type, names] : tree.types) {
    place(type);
    for (const auto& [name, languages] : names.names) {
      place(name);
      for (const auto& [language, entry] : languages.languages) place(language);
    }
  }
  return static_cast<uint32_t>(AlignUp(start + layout.nameBytes.size(), kDataAlignment));
}

// The section ends right after the last blob; only the blobs before it are
// padded. An empty blob still gets a byte, so its RVA lies inside the section.
void PlaceBlobs(const ResourceTree& tree, SectionLayout& layout, uint32_t start) {
  uint32_t cursor = start;
  layout.end = start;
  ForEachEntry(tree, [&](const ResourceEntry& entry) {
    layout.blobs.push_back(cursor);
    const uint32_t used = static_cast<uint32_t>(std::max<size_t>(entry.data.size(), 1));
    layout.end = std::max<uint32_t>(layout.end, cursor + used);
    uint64_t next = AlignUp(uint64_t{cursor} + entry.data.size(), kDataAlignment);
    if (next > 0x7FFFFFFFu) throw PeFormatError("Resources too large");
    cursor = static_cast<uint32_t>(next);
  });
}

SectionLayout LayOut(const ResourceTree& tree) {
  SectionLayout layout;
  const uint32_t names = PlaceTables(tree, layout);
  const uint32_t blobs = PlaceNames(tree, layout, names);
  PlaceBlobs(tree, layout, blobs);
  return layout;
}

// Fills in the places of a layout.
class SectionWriter {
 public:
  SectionWriter(const SectionLayout& layout, uint32_t sectionRva)
      : layout_(layout), sectionRva_(sectionRva), out_(layout.end, 0) {}

  std::vector<uint8_t> Write(const ResourceTree& tree) {
    Header(0, tree.info, tree.types);
    size_t nameIndex = 0;
    size_t entryIndex = 0;
    size_t typeSlot = 0;
    for (const auto& [type, names] : tree.types) {
      const uint32_t nameTable = layout_.nameTables[typeSlot];
      Entry(0, typeSlot++, type, kSubdirectoryBit | nameTable);
      Header(nameTable, names.info, names.names);
      size_t nameSlot = 0;
      for (const auto& [name, languages] : names.names) {
        const uint32_t languageTable = layout_.languageTables[nameIndex++];
        Entry(nameTable, nameSlot++, name, kSubdirectoryBit | languageTable);
        Header(languageTable, languages.info, languages.languages);
        size_t languageSlot = 0;
        for (const auto& [language, entry] : languages.languages) {
          const uint32_t dataEntry =
              layout_.dataEntries + static_cast<uint32_t>(entryIndex) * kDataEntrySize;
          Entry(languageTable, languageSlot++, language, dataEntry);
          Data(dataEntry, layout_.blobs[entryIndex++], entry);
        }
      }
    }
    std::copy(layout_.nameBytes.begin(), layout_.nameBytes.end(), out_.begin() + layout_.names);
    return std::move(out_);
  }

 private:
  template <typename Map>
  void Header(uint32_t at, const ResourceDirectoryInfo& info, const Map& map) {
    uint16_t named = 0;
    uint16_t ids = 0;
    for (const auto& item : map) (item.first.named ? named : ids)++;
    PutU32(out_, at, info.characteristics);
    PutU32(out_, at + 4, info.timeDateStamp);
    PutU16(out_, at + 8, info.majorVersion);
    PutU16(out_, at + 10, info.minorVersion);
    PutU16(out_, at + 12, named);
    PutU16(out_, at + 14, ids);
  }

  void Entry(uint32_t table, size_t slot, const ResourceKey& key, uint32_t target) {
    const uint32_t at =
        table + kDirectoryHeaderSize + static_cast<uint32_t>(slot) * kDirectoryEntrySize;
    PutU32(out_, at, key.named ? (kSubdirectoryBit | layout_.nameOffsets.at(&key)) : key.id);
    PutU32(out_, at + 4, target);
  }

  void Data(uint32_t dataEntry, uint32_t blob, const ResourceEntry& entry) {
    PutU32(out_, dataEntry, sectionRva_ + blob);
    PutU32(out_, dataEntry + 4, static_cast<uint32_t>(entry.data.size()));
    PutU32(out_, dataEntry + 8, entry.codePage);
    PutU32(out_, dataEntry + 12, entry.reserved);
    std::copy(entry.data.begin(), entry.data.end(), out_.begin() + blob);
  }

  const SectionLayout& layout_;
  const uint32_t sectionRva_;
  std::vector<uint8_t> out_;
};

}  // namespace

std::vector<uint8_t> BuildResourceSection(const ResourceTree& tree, uint32_t sectionRva) {
  const SectionLayout layout = LayOut(tree);
  return SectionWriter(layout, sectionRva).Write(tree);
}

}  // namespace ziv
