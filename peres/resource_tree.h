// The resource model of an executable (type -> name -> language -> data), its
// bounds-checked reader (resource_tree_reader.cpp) and the builder that lays a
// resource section out again (resource_section_builder.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "peres/byte_source.h"
#include "peres/pe_image.h"

namespace ziv {

namespace rsrc {
// The resource types the updater reads and writes.
enum Type : uint16_t { kIcon = 3, kStringTable = 6, kGroupIcon = 14, kVersion = 16 };
// The version resource's identifier, and the language every resource is written in.
constexpr uint16_t kVersionName = 1;
constexpr uint16_t kLanguage = 1033;
}  // namespace rsrc

// A directory entry's key: an integer identifier or a name.
struct ResourceKey {
  bool named = false;
  uint16_t id = 0;
  std::u16string name;

  static ResourceKey Id(uint16_t id) { return ResourceKey{false, id, {}}; }
  static ResourceKey Name(std::u16string name) { return ResourceKey{true, 0, std::move(name)}; }
  static ResourceKey Name(std::string_view asciiName);
};

// Directory order: names first, compared without regard to case as the system
// looks them up, then identifiers in ascending order.
struct ResourceKeyLess {
  bool operator()(const ResourceKey& a, const ResourceKey& b) const;
};

// The header fields of one directory table, kept so that a rewrite does not
// change what the update did not touch.
struct ResourceDirectoryInfo {
  uint32_t characteristics = 0;
  uint32_t timeDateStamp = 0;
  uint16_t majorVersion = 0;
  uint16_t minorVersion = 0;
};

struct ResourceEntry {
  std::vector<uint8_t> data;
  uint32_t codePage = 0;
  uint32_t reserved = 0;
};

struct ResourceLanguages {
  ResourceDirectoryInfo info;
  std::map<ResourceKey, ResourceEntry, ResourceKeyLess> languages;
};

struct ResourceNames {
  ResourceDirectoryInfo info;
  std::map<ResourceKey, ResourceLanguages, ResourceKeyLess> names;
};

struct ResourceTree {
  ResourceDirectoryInfo info;
  std::map<ResourceKey, ResourceNames, ResourceKeyLess> types;

  const ResourceEntry* Find(const ResourceKey& type, const ResourceKey& name,
                            const ResourceKey& language) const;
  void Set(const ResourceKey& type, const ResourceKey& name, const ResourceKey& language,
           ResourceEntry entry);
  // Removes one language of a resource and any directory left empty; false when absent.
  bool Erase(const ResourceKey& type, const ResourceKey& name, const ResourceKey& language);
};

// Where a resource's data lies, as its data entry records it.
struct ResourceDataEntry {
  uint32_t rva = 0;
  uint32_t size = 0;
  uint32_t codePage = 0;
  uint64_t fileOffset = 0;
};

// Reads the whole resource tree of an image, data included. Damaged directories
// (offsets outside the section, shared or looping tables, data outside the file,
// absurd totals) raise PeFormatError. An image without resources gives an empty tree.
ResourceTree ReadResourceTree(ByteSource& source, const PeImage& image);

// Finds type / name by identifier (no name: the type's first entry, named or not)
// and takes the first language, reading only the directories on the way; nothing
// when any of them is missing.
std::optional<ResourceDataEntry> FindResourceData(ByteSource& source, const PeImage& image,
                                                  uint16_t type, std::optional<uint16_t> name);

// Lays the tree out as a resource section whose first byte will sit at sectionRva.
std::vector<uint8_t> BuildResourceSection(const ResourceTree& tree, uint32_t sectionRva);

}  // namespace ziv
