#include "peres/image_resources.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace ziv {

namespace {

constexpr uint32_t kResourceCharacteristics = 0x40000040;  // initialized data, readable
constexpr uint32_t kDebugEntrySize = 28;
constexpr uint32_t kDebugPointerToRawData = 24;
constexpr uint32_t kMaxFileAlignment = 0x10000;

std::optional<size_t> ResourceSectionIndex(const PeImage& image) {
  PeDataDirectory dir = image.Directory(pe::kDirectoryResource);
  if (dir.rva == 0) return std::nullopt;
  for (size_t i = 0; i < image.sections.size(); ++i) {
    if (image.sections[i].virtualAddress == dir.rva && image.sections[i].sizeOfRawData != 0) return i;
  }
  return std::nullopt;
}

// Sections behind the resource section may move to higher addresses only when
// nothing but a data directory refers to them: the base relocation table is such
// a section, as long as none of its fixups lands at or behind the resources.
bool CanMoveSectionsAfter(ByteSource& source, const PeImage& image, size_t resourceIndex) {
  const PeSection& resources = image.sections[resourceIndex];
  PeDataDirectory reloc = image.Directory(pe::kDirectoryBaseReloc);
  for (size_t i = resourceIndex + 1; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    if (reloc.rva != s.virtualAddress || reloc.size == 0) return false;
    uint64_t end = uint64_t{s.virtualAddress} + s.MemorySize();
    if (image.addressOfEntryPoint >= s.virtualAddress && image.addressOfEntryPoint < end) return false;
    for (size_t d = 0; d < image.dataDirectories.size(); ++d) {
      if (static_cast<int>(d) == pe::kDirectoryBaseReloc || static_cast<int>(d) == pe::kDirectoryCertificate) continue;
      const PeDataDirectory& other = image.dataDirectories[d];
      if (other.rva != 0 && other.rva >= s.virtualAddress && other.rva < end) return false;
    }
  }
  std::optional<uint64_t> at = image.RvaToOffset(reloc.rva, reloc.size);
  if (!at) return false;
  uint64_t pos = 0;
  while (pos + 8 <= reloc.size) {
    uint32_t page = source.U32(*at + pos);
    uint32_t blockSize = source.U32(*at + pos + 4);
    if (blockSize < 8) break;
    if (page + 0x1000ull > resources.virtualAddress) return false;
    pos += blockSize;
  }
  return true;
}

bool HeaderRoomForSection(std::span<const uint8_t> file, const PeImage& image) {
  uint64_t tableEnd = image.SectionTableOffset() + image.sections.size() * pe::kSectionHeaderSize;
  uint64_t firstRaw = std::numeric_limits<uint64_t>::max();
  for (const PeSection& s : image.sections) {
    if (s.sizeOfRawData != 0) firstRaw = std::min<uint64_t>(firstRaw, s.pointerToRawData);
  }
  uint64_t newEnd = tableEnd + pe::kSectionHeaderSize;
  if (newEnd > image.sizeOfHeaders || newEnd > firstRaw || newEnd > file.size()) return false;
  return std::all_of(file.begin() + static_cast<std::ptrdiff_t>(tableEnd),
                     file.begin() + static_cast<std::ptrdiff_t>(newEnd), [](uint8_t b) { return b == 0; });
}

uint32_t Checked32(uint64_t v) {
  if (v > 0xFFFFFFFFull) throw PeFormatError("Image too large");
  return static_cast<uint32_t>(v);
}

}  // namespace

std::vector<uint8_t> ReplaceImageResources(std::span<const uint8_t> file, const ResourceTree& tree) {
  MemorySource source(file);
  PeImage image = ParsePeImage(source);
  if (image.dataDirectories.size() <= pe::kDirectoryResource) throw PeFormatError("No resource data directory");
  // Sections must follow each other in memory without overlapping, or an RVA
  // would not say which section it belongs to.
  for (size_t i = 1; i < image.sections.size(); ++i) {
    const PeSection& previous = image.sections[i - 1];
    if (image.sections[i].virtualAddress < uint64_t{previous.virtualAddress} + previous.MemorySize()) {
      throw PeFormatError("Sections out of address order");
    }
  }
  for (const PeSection& s : image.sections) {
    if (s.sizeOfRawData != 0 && !InBounds(file.size(), s.pointerToRawData, s.sizeOfRawData)) {
      throw PeFormatError("Section data outside the file");
    }
  }
  // Header values that would make the output huge are damage, not layout.
  if (image.sizeOfHeaders > file.size()) throw PeFormatError("Headers larger than the file");
  // Nothing below SizeOfHeaders moves, so the headers must lie entirely there.
  if (image.SectionTableOffset() + image.sections.size() * pe::kSectionHeaderSize > image.sizeOfHeaders) {
    throw PeFormatError("Headers extend past SizeOfHeaders");
  }
  if (image.fileAlignment > kMaxFileAlignment) throw PeFormatError("File alignment too large");
  const uint32_t fa = image.fileAlignment;
  const uint32_t sa = image.sectionAlignment;
  const size_t contentSize = BuildResourceSection(tree, 0).size();
  const uint32_t rawSize = Checked32(AlignUp(contentSize, fa));

  uint64_t rawEnd = 0;  // end of the last section's raw data: the overlay follows
  for (const PeSection& s : image.sections) {
    if (s.sizeOfRawData != 0) rawEnd = std::max<uint64_t>(rawEnd, uint64_t{s.pointerToRawData} + s.sizeOfRawData);
  }
  rawEnd = std::max<uint64_t>(rawEnd, std::min<uint64_t>(image.sizeOfHeaders, file.size()));

  // The file bytes [cutStart, cutEnd) give way to the new section's raw data, and
  // everything from tailStart on moves by delta.
  uint64_t cutStart;
  uint64_t cutEnd;
  uint64_t tailStart;
  size_t target;
  std::optional<size_t> resourceIndex = ResourceSectionIndex(image);
  bool inPlace = false;
  uint32_t moveBy = 0;
  if (resourceIndex) {
    const PeSection& r = image.sections[*resourceIndex];
    bool last = *resourceIndex + 1 == image.sections.size();
    uint64_t needed = AlignUp(contentSize, sa);
    if (last || needed <= uint64_t{image.sections[*resourceIndex + 1].virtualAddress} - r.virtualAddress) {
      inPlace = true;
    } else if (CanMoveSectionsAfter(source, image, *resourceIndex)) {
      inPlace = true;
      uint64_t nextAddress = AlignUp(uint64_t{r.virtualAddress} + contentSize, sa);
      moveBy = Checked32(nextAddress - image.sections[*resourceIndex + 1].virtualAddress);
    }
  }
  PeImage changed = image;
  if (inPlace) {
    target = *resourceIndex;
    const PeSection& r = image.sections[target];
    cutStart = r.pointerToRawData;
    cutEnd = uint64_t{r.pointerToRawData} + r.sizeOfRawData;
    if (cutStart < image.sizeOfHeaders) throw PeFormatError("Resource section overlaps the headers");
    for (size_t i = 0; i < image.sections.size(); ++i) {
      const PeSection& s = image.sections[i];
      if (i == target || s.sizeOfRawData == 0) continue;
      if (s.pointerToRawData < cutEnd && uint64_t{s.pointerToRawData} + s.sizeOfRawData > cutStart) {
        throw PeFormatError("Sections overlap the resource section");
      }
    }
    tailStart = cutEnd;
    std::optional<uint64_t> nextRaw;
    for (const PeSection& s : image.sections) {
      if (s.sizeOfRawData != 0 && s.pointerToRawData >= cutEnd) {
        nextRaw = std::min<uint64_t>(nextRaw.value_or(s.pointerToRawData), s.pointerToRawData);
      }
    }
    if (nextRaw) tailStart = *nextRaw;
    for (size_t i = target + 1; i < changed.sections.size() && moveBy != 0; ++i) {
      changed.sections[i].virtualAddress += moveBy;
    }
    if (moveBy != 0) changed.dataDirectories[pe::kDirectoryBaseReloc].rva += moveBy;
  } else {
    if (!HeaderRoomForSection(file, image)) throw PeFormatError("No room for another section header");
    cutStart = AlignUp(std::max<uint64_t>(rawEnd, image.sizeOfHeaders), fa);
    cutEnd = cutStart;
    tailStart = rawEnd;
    PeSection s;
    const char name[] = ".rsrc";
    std::copy(name, name + 5, s.name.begin());
    uint64_t top = 0;
    for (const PeSection& other : image.sections) {
      top = std::max<uint64_t>(top, uint64_t{other.virtualAddress} + other.MemorySize());
    }
    s.virtualAddress = Checked32(AlignUp(std::max<uint64_t>(top, image.sizeOfHeaders), sa));
    s.pointerToRawData = Checked32(cutStart);
    s.characteristics = kResourceCharacteristics;
    changed.sections.push_back(s);
    target = changed.sections.size() - 1;
  }

  PeSection& r = changed.sections[target];
  const uint32_t oldRaw = inPlace ? r.sizeOfRawData : 0;
  r.virtualSize = Checked32(contentSize);
  r.sizeOfRawData = rawSize;
  std::vector<uint8_t> content = BuildResourceSection(tree, r.virtualAddress);
  content.resize(rawSize, 0);

  // New file: head, new section, padding to keep the tail aligned, tail.
  uint64_t newTailStart = cutStart + rawSize;
  bool tailHasSections = false;
  for (const PeSection& s : image.sections) {
    if (s.sizeOfRawData != 0 && s.pointerToRawData >= tailStart) tailHasSections = true;
  }
  if (tailHasSections) newTailStart = AlignUp(newTailStart, fa);
  const int64_t delta = static_cast<int64_t>(newTailStart) - static_cast<int64_t>(tailStart);
  auto moved = [&](uint64_t offset) -> uint32_t {
    return offset >= tailStart ? Checked32(static_cast<uint64_t>(static_cast<int64_t>(offset) + delta))
                               : static_cast<uint32_t>(offset);
  };

  // A signature cannot survive the change; drop it rather than keep a broken one.
  uint64_t fileEnd = file.size();
  if (changed.dataDirectories.size() > pe::kDirectoryCertificate) {
    PeDataDirectory& cert = changed.dataDirectories[pe::kDirectoryCertificate];
    if (cert.rva != 0 && uint64_t{cert.rva} + cert.size == fileEnd && cert.rva >= tailStart) fileEnd = cert.rva;
    cert = PeDataDirectory{};
  }

  for (size_t i = 0; i < changed.sections.size(); ++i) {
    if (i == target) continue;
    PeSection& s = changed.sections[i];
    if (s.sizeOfRawData != 0 || s.pointerToRawData >= tailStart) s.pointerToRawData = moved(s.pointerToRawData);
    if (s.pointerToRelocations != 0) s.pointerToRelocations = moved(s.pointerToRelocations);
    if (s.pointerToLinenumbers != 0) s.pointerToLinenumbers = moved(s.pointerToLinenumbers);
  }
  if (changed.pointerToSymbolTable != 0) changed.pointerToSymbolTable = moved(changed.pointerToSymbolTable);

  uint64_t top = 0;
  for (const PeSection& s : changed.sections) top = std::max<uint64_t>(top, uint64_t{s.virtualAddress} + s.MemorySize());
  changed.sizeOfImage = Checked32(AlignUp(top, sa));
  if (r.characteristics & pe::kScnInitializedData) {
    int64_t initialized = int64_t{changed.sizeOfInitializedData} + rawSize - oldRaw;
    changed.sizeOfInitializedData = static_cast<uint32_t>(std::max<int64_t>(initialized, 0));
  }
  changed.dataDirectories[pe::kDirectoryResource] = {r.virtualAddress, Checked32(contentSize)};

  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(newTailStart + (fileEnd > tailStart ? fileEnd - tailStart : 0)));
  const uint64_t headEnd = std::min<uint64_t>({cutStart, tailStart, file.size()});
  out.insert(out.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headEnd));
  out.resize(static_cast<size_t>(cutStart), 0);
  out.insert(out.end(), content.begin(), content.end());
  out.resize(static_cast<size_t>(newTailStart), 0);
  if (fileEnd > tailStart) {
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(tailStart),
               file.begin() + static_cast<std::ptrdiff_t>(fileEnd));
  }

  // Debug directory entries hold file offsets of their data. Only a directory
  // inside a section's data is one; only pointers to data that is in the file
  // and moved are changed.
  PeDataDirectory debug = image.Directory(pe::kDirectoryDebug);
  std::optional<uint64_t> debugAt = debug.rva != 0 ? image.RvaToOffset(debug.rva, debug.size) : std::nullopt;
  if (debugAt && *debugAt >= image.sizeOfHeaders && (*debugAt + debug.size <= cutStart || *debugAt >= tailStart)) {
    uint64_t newAt = *debugAt >= tailStart ? static_cast<uint64_t>(static_cast<int64_t>(*debugAt) + delta) : *debugAt;
    for (uint64_t e = 0; e + kDebugEntrySize <= debug.size; e += kDebugEntrySize) {
      uint64_t field = newAt + e + kDebugPointerToRawData;
      if (field + 4 > out.size()) break;
      uint32_t pointer = GetU32(out, field);
      uint32_t dataSize = GetU32(out, field - 8);
      if (pointer >= tailStart && uint64_t{pointer} + dataSize <= fileEnd) PutU32(out, field, moved(pointer));
    }
  }

  WritePeHeaders(changed, out);
  changed.checkSum = ComputePeChecksum(out, changed.CheckSumOffset());
  PutU32(out, changed.CheckSumOffset(), changed.checkSum);
  return out;
}

}  // namespace ziv
