#include "peres/image_resources.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace ziv {

namespace {

constexpr uint32_t kResourceCharacteristics = 0x40000040;  // initialized data, readable
constexpr uint32_t kDebugEntrySize = 28;
constexpr uint32_t kDebugPointerToRawData = 24;
constexpr uint32_t kDebugSizeOfData = 16;
constexpr uint32_t kMaxFileAlignment = 0x10000;

// Where the new resource section goes. Its raw data starts at cutStart, in
// place of the old section's, and everything from tailStart on moves behind it.
struct Placement {
  size_t section = 0;              // its index in the changed section table
  std::optional<PeSection> added;  // a new last section, when the old one cannot be reused
  uint32_t moveBy = 0;             // how far the sections behind a reused one move up in memory
  uint64_t cutStart = 0;
  uint64_t tailStart = 0;
};

// How the bytes of the old file land in the new one: the head stays, the
// section's raw data follows from cutStart, the tail [move.from, end) moves.
struct FileShift {
  uint64_t cutStart = 0;
  uint64_t newTailStart = 0;
  uint64_t end = 0;
  FileMove move;
};

// Nothing below SizeOfHeaders moves and an RVA must say which section it belongs
// to; header values that would make the output huge are damage, not layout.
void CheckLayout(std::span<const uint8_t> file, const PeImage& image) {
  if (image.dataDirectories.size() <= pe::kDirectoryResource)
    throw PeFormatError("No resource data directory");
  for (size_t i = 1; i < image.sections.size(); ++i) {
    const PeSection& previous = image.sections[i - 1];
    if (image.sections[i].virtualAddress <
        uint64_t{previous.virtualAddress} + previous.MemorySize()) {
      throw PeFormatError("Sections out of address order");
    }
  }
  for (const PeSection& s : image.sections) {
    if (s.sizeOfRawData != 0 && !InBounds(file.size(), s.pointerToRawData, s.sizeOfRawData)) {
      throw PeFormatError("Section data outside the file");
    }
  }
  if (image.sizeOfHeaders > file.size()) throw PeFormatError("Headers larger than the file");
  if (image.SectionTableOffset() + image.sections.size() * pe::kSectionHeaderSize >
      image.sizeOfHeaders) {
    throw PeFormatError("Headers extend past SizeOfHeaders");
  }
  if (image.fileAlignment > kMaxFileAlignment) throw PeFormatError("File alignment too large");
}

std::optional<size_t> ResourceSectionIndex(const PeImage& image) {
  PeDataDirectory dir = image.Directory(pe::kDirectoryResource);
  if (dir.rva == 0) return std::nullopt;
  for (size_t i = 0; i < image.sections.size(); ++i) {
    if (image.sections[i].virtualAddress == dir.rva && image.sections[i].sizeOfRawData != 0)
      return i;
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
    if (image.addressOfEntryPoint >= s.virtualAddress && image.addressOfEntryPoint < end)
      return false;
    for (size_t d = 0; d < image.dataDirectories.size(); ++d) {
      if (static_cast<int>(d) == pe::kDirectoryBaseReloc ||
          static_cast<int>(d) == pe::kDirectoryCertificate)
        continue;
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

// How far the sections behind the old resource section must move up for the
// content to take its place; nothing when they cannot move.
std::optional<uint32_t> RoomInPlace(ByteSource& source, const PeImage& image, size_t index,
                                    size_t contentSize) {
  if (index + 1 == image.sections.size()) return 0;
  const uint32_t resourceAddress = image.sections[index].virtualAddress;
  const uint32_t nextAddress = image.sections[index + 1].virtualAddress;
  if (AlignUp(contentSize, image.sectionAlignment) <= uint64_t{nextAddress} - resourceAddress)
    return 0;
  if (!CanMoveSectionsAfter(source, image, index)) return std::nullopt;
  return Checked32(AlignUp(uint64_t{resourceAddress} + contentSize, image.sectionAlignment) -
                   nextAddress);
}

Placement ReuseSection(const PeImage& image, size_t index, uint32_t moveBy) {
  const PeSection& r = image.sections[index];
  Placement placement;
  placement.section = index;
  placement.moveBy = moveBy;
  placement.cutStart = r.pointerToRawData;
  const uint64_t cutEnd = uint64_t{r.pointerToRawData} + r.sizeOfRawData;
  if (placement.cutStart < image.sizeOfHeaders)
    throw PeFormatError("Resource section overlaps the headers");
  for (size_t i = 0; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    if (i == index || s.sizeOfRawData == 0) continue;
    if (s.pointerToRawData < cutEnd &&
        uint64_t{s.pointerToRawData} + s.sizeOfRawData > placement.cutStart) {
      throw PeFormatError("Sections overlap the resource section");
    }
  }
  // Whatever lies between the old section and the next section's data goes with it.
  placement.tailStart = cutEnd;
  std::optional<uint64_t> nextRaw;
  for (const PeSection& s : image.sections) {
    if (s.sizeOfRawData != 0 && s.pointerToRawData >= cutEnd) {
      nextRaw = std::min<uint64_t>(nextRaw.value_or(s.pointerToRawData), s.pointerToRawData);
    }
  }
  if (nextRaw) placement.tailStart = *nextRaw;
  return placement;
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
                     file.begin() + static_cast<std::ptrdiff_t>(newEnd),
                     [](uint8_t b) { return b == 0; });
}

// A new last section, in memory and in the file; the overlay moves behind it.
Placement AddSection(std::span<const uint8_t> file, const PeImage& image) {
  if (!HeaderRoomForSection(file, image)) throw PeFormatError("No room for another section header");
  const uint64_t rawEnd =
      std::max<uint64_t>(image.RawDataEnd(), std::min<uint64_t>(image.sizeOfHeaders, file.size()));
  Placement placement;
  placement.section = image.sections.size();
  placement.cutStart =
      AlignUp(std::max<uint64_t>(rawEnd, image.sizeOfHeaders), image.fileAlignment);
  placement.tailStart = rawEnd;
  PeSection s;
  const char name[] = ".rsrc";
  std::copy(name, name + 5, s.name.begin());
  const uint64_t memoryEnd = std::max<uint64_t>(image.MemoryEnd(), image.sizeOfHeaders);
  s.virtualAddress = Checked32(AlignUp(memoryEnd, image.sectionAlignment));
  s.pointerToRawData = Checked32(placement.cutStart);
  s.characteristics = kResourceCharacteristics;
  placement.added = s;
  return placement;
}

// The old resource section where it is when the content fits there or the
// sections behind it may move up, else a new last section.
Placement ChoosePlacement(ByteSource& source, std::span<const uint8_t> file, const PeImage& image,
                          size_t contentSize) {
  if (std::optional<size_t> index = ResourceSectionIndex(image)) {
    if (std::optional<uint32_t> moveBy = RoomInPlace(source, image, *index, contentSize)) {
      return ReuseSection(image, *index, *moveBy);
    }
  }
  return AddSection(file, image);
}

// The section table as the placement wants it, and the resource section sized
// for content of contentSize bytes in rawSize bytes of the file.
void PlaceSection(PeImage& image, const Placement& placement, size_t contentSize,
                  uint32_t rawSize) {
  if (placement.added) {
    image.sections.push_back(*placement.added);
  } else if (placement.moveBy != 0) {
    image.MoveSectionsUp(placement.section + 1, placement.moveBy);
    image.dataDirectories[pe::kDirectoryBaseReloc].rva += placement.moveBy;
  }
  PeSection& r = image.sections[placement.section];
  const uint32_t oldRaw = r.sizeOfRawData;
  r.virtualSize = Checked32(contentSize);
  r.sizeOfRawData = rawSize;
  if (r.characteristics & pe::kScnInitializedData) {
    int64_t initialized = int64_t{image.sizeOfInitializedData} + rawSize - oldRaw;
    image.sizeOfInitializedData = static_cast<uint32_t>(std::max<int64_t>(initialized, 0));
  }
  image.dataDirectories[pe::kDirectoryResource] = {r.virtualAddress, Checked32(contentSize)};
}

// A signature cannot survive the change; its entry goes rather than keep a
// broken one, and so do its bytes when they end the file behind the cut.
uint64_t DropSignature(PeImage& image, uint64_t tailStart, uint64_t fileSize) {
  if (image.dataDirectories.size() <= pe::kDirectoryCertificate) return fileSize;
  PeDataDirectory& cert = image.dataDirectories[pe::kDirectoryCertificate];
  uint64_t end = fileSize;
  if (cert.rva != 0 && uint64_t{cert.rva} + cert.size == fileSize && cert.rva >= tailStart)
    end = cert.rva;
  cert = PeDataDirectory{};
  return end;
}

FileShift ShiftFor(const PeImage& image, const Placement& placement, uint32_t rawSize,
                   uint64_t end) {
  FileShift shift;
  shift.cutStart = placement.cutStart;
  shift.end = end;
  shift.newTailStart = placement.cutStart + rawSize;
  // Section data behind the new section stays aligned; an overlay need not.
  for (const PeSection& s : image.sections) {
    if (s.sizeOfRawData != 0 && s.pointerToRawData >= placement.tailStart) {
      shift.newTailStart = AlignUp(shift.newTailStart, image.fileAlignment);
      break;
    }
  }
  shift.move.from = placement.tailStart;
  shift.move.by =
      static_cast<int64_t>(shift.newTailStart) - static_cast<int64_t>(placement.tailStart);
  return shift;
}

// The new file: head, the section's raw data, padding, the tail.
std::vector<uint8_t> ShiftTail(std::span<const uint8_t> file, const FileShift& shift,
                               const std::vector<uint8_t>& content) {
  const uint64_t tailStart = shift.move.from;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(shift.newTailStart +
                                  (shift.end > tailStart ? shift.end - tailStart : 0)));
  const uint64_t headEnd = std::min<uint64_t>({shift.cutStart, tailStart, file.size()});
  out.insert(out.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(headEnd));
  out.resize(static_cast<size_t>(shift.cutStart), 0);
  out.insert(out.end(), content.begin(), content.end());
  out.resize(static_cast<size_t>(shift.newTailStart), 0);
  if (shift.end > tailStart) {
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(tailStart),
               file.begin() + static_cast<std::ptrdiff_t>(shift.end));
  }
  return out;
}

// Debug directory entries hold file offsets of their data. Only a directory
// inside a section's data that the cut leaves whole is one; only pointers to
// data that is in the file and moved are changed.
void FixDebugDirectory(const PeImage& image, const FileShift& shift, std::vector<uint8_t>& out) {
  PeDataDirectory debug = image.Directory(pe::kDirectoryDebug);
  std::optional<uint64_t> at =
      debug.rva != 0 ? image.RvaToOffset(debug.rva, debug.size) : std::nullopt;
  const uint64_t tailStart = shift.move.from;
  if (!at || *at < image.sizeOfHeaders || (*at + debug.size > shift.cutStart && *at < tailStart))
    return;
  const uint64_t newAt =
      *at >= tailStart ? static_cast<uint64_t>(static_cast<int64_t>(*at) + shift.move.by) : *at;
  for (uint64_t e = 0; e + kDebugEntrySize <= debug.size; e += kDebugEntrySize) {
    uint64_t field = newAt + e + kDebugPointerToRawData;
    if (field + 4 > out.size()) break;
    uint32_t pointer = GetU32(out, field);
    uint32_t dataSize = GetU32(out, newAt + e + kDebugSizeOfData);
    if (pointer >= tailStart && uint64_t{pointer} + dataSize <= shift.end) {
      PutU32(out, field, shift.move.Apply(pointer));
    }
  }
}

}  // namespace

std::vector<uint8_t> ReplaceImageResources(std::span<const uint8_t> file,
                                           const ResourceTree& tree) {
  MemorySource source(file);
  const PeImage image = ParsePeImage(source);
  CheckLayout(file, image);
  const size_t contentSize = BuildResourceSection(tree, 0).size();
  const uint32_t rawSize = Checked32(AlignUp(contentSize, image.fileAlignment));
  const Placement placement = ChoosePlacement(source, file, image, contentSize);

  PeImage changed = image;
  PlaceSection(changed, placement, contentSize, rawSize);
  std::vector<uint8_t> content =
      BuildResourceSection(tree, changed.sections[placement.section].virtualAddress);
  content.resize(rawSize, 0);
  const FileShift shift =
      ShiftFor(image, placement, rawSize, DropSignature(changed, placement.tailStart, file.size()));
  changed.MoveFileData(shift.move, placement.section);

  std::vector<uint8_t> out = ShiftTail(file, shift, content);
  FixDebugDirectory(image, shift, out);
  changed.sizeOfImage = Checked32(AlignUp(changed.MemoryEnd(), image.sectionAlignment));
  FinishPeHeaders(changed, out);
  return out;
}

}  // namespace ziv
