/*
 * Reads PE headers from a ByteSource into a PeImage model, answers layout questions about it (RVA
 * to file offset, where memory and raw data end), shifts its section and symbol pointers when file
 * data moves, and writes the model back with a fresh checksum. ParsePeImage comes first; callers
 * change the model, then WritePeHeaders or FinishPeHeaders puts it over the header bytes of a
 * buffer that reaches at least the end of the section table. FinishPeHeaders belongs last, on the
 * complete file, because its checksum covers every byte.
 */
#include "peres/pe_image.h"

#include <algorithm>

namespace ziv {

namespace {

// The loader reads at most 16 data directories; more are ignored, so are we.
constexpr uint32_t kMaxDirectories = 16;
// Section counts above this are rejected as damage before the table is read.
constexpr uint32_t kMaxSections = 96;

// Zero is excluded; v & (v - 1) clears the lowest set bit, so 0x200 & 0x1FF is 0 while 0x300 &
// 0x2FF is 0x200.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

// The name ends at the first NUL byte; an eight-byte name with no NUL yields all eight bytes.
std::string PeSection::Name() const {
  std::string text;
  for (uint8_t c : name) {
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

PeDataDirectory PeImage::Directory(int index) const {
  // An index the optional header did not declare reads as an empty directory, just like one with
  // rva 0.
  if (index < 0 || static_cast<size_t>(index) >= dataDirectories.size()) return {};
  return dataDirectories[static_cast<size_t>(index)];
}

const PeSection* PeImage::SectionForRva(uint32_t rva) const {
  for (const PeSection& s : sections) {
    // The subtraction runs only after the >= test, so it cannot wrap; the first matching section
    // wins, and one with both sizes zero matches no RVA.
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.MemorySize()) return &s;
  }
  return nullptr;
}

std::optional<uint64_t> PeImage::RvaToOffset(uint32_t rva, uint32_t size) const {
  // RVAs inside the headers and below the first section map to the same file offset, bounded by
  // the smaller of SizeOfHeaders and the file size.
  if (rva < sizeOfHeaders && (sections.empty() || rva < sections.front().virtualAddress)) {
    if (!InBounds(std::min<uint64_t>(sizeOfHeaders, fileSize), rva, size)) return std::nullopt;
    return uint64_t{rva};
  }
  const PeSection* s = SectionForRva(rva);
  if (s == nullptr) return std::nullopt;
  uint64_t within = rva - s->virtualAddress;
  // The whole range must be backed by raw data: with virtualSize 0x3000 and sizeOfRawData 0x2000,
  // an RVA 0x2800 into the section gives nullopt.
  if (!InBounds(s->sizeOfRawData, within, size)) return std::nullopt;
  uint64_t offset = uint64_t{s->pointerToRawData} + within;
  if (!InBounds(fileSize, offset, size)) return std::nullopt;
  return offset;
}

uint64_t PeImage::MemoryEnd() const {
  // Sums are done in 64 bits so an address plus size cannot wrap; no sections gives 0.
  uint64_t end = 0;
  for (const PeSection& s : sections)
    end = std::max<uint64_t>(end, uint64_t{s.virtualAddress} + s.MemorySize());
  return end;
}

uint64_t PeImage::RawDataEnd() const {
  uint64_t end = 0;
  for (const PeSection& s : sections) {
    // Sections without raw data are skipped, whatever their pointer holds.
    if (s.sizeOfRawData != 0)
      end = std::max<uint64_t>(end, uint64_t{s.pointerToRawData} + s.sizeOfRawData);
  }
  return end;
}

void PeImage::MoveSectionsUp(size_t first, uint32_t by) {
  // Only virtual addresses change; raw pointers are left to MoveFileData.
  for (size_t i = first; i < sections.size(); ++i) sections[i].virtualAddress += by;
}

uint32_t FileMove::Apply(uint64_t offset) const {
  // With from 0x5000 and by 0x1200, offset 0x6000 becomes 0x7200 and 0x4000 stays; a result past
  // 32 bits raises PeFormatError.
  return offset >= from ? Checked32(static_cast<uint64_t>(static_cast<int64_t>(offset) + by))
                        : static_cast<uint32_t>(offset);
}

void PeImage::MoveFileData(const FileMove& move, size_t keep) {
  for (size_t i = 0; i < sections.size(); ++i) {
    if (i == keep) continue;
    PeSection& s = sections[i];
    // A section without raw data keeps its pointer unless that pointer lies at or behind the move,
    // so such a pointer stays relative to the bytes around it.
    if (s.sizeOfRawData != 0 || s.pointerToRawData >= move.from)
      s.pointerToRawData = move.Apply(s.pointerToRawData);
    // A zero pointer means none and is left at zero.
    if (s.pointerToRelocations != 0) s.pointerToRelocations = move.Apply(s.pointerToRelocations);
    if (s.pointerToLinenumbers != 0) s.pointerToLinenumbers = move.Apply(s.pointerToLinenumbers);
  }
  if (pointerToSymbolTable != 0) pointerToSymbolTable = move.Apply(pointerToSymbolTable);
}

PeImage ParsePeImage(ByteSource& source) {
  PeImage image;
  image.fileSize = source.Size();
  // 64 bytes are needed to read the PE header offset at 60.
  if (image.fileSize < 64 || source.U16(0) != 0x5A4D)
    throw PeFormatError("Not an executable file (no MZ header)");
  image.peOffset = source.U32(60);
  // The offset must be nonzero and leave room for the signature and the whole file header inside
  // the file.
  if (image.peOffset == 0 || !InBounds(image.fileSize, image.peOffset, 4 + pe::kFileHeaderSize) ||
      source.U32(image.peOffset) != 0x00004550) {
    throw PeFormatError("Not a PE file (no PE signature)");
  }
  uint64_t fh = image.FileHeaderOffset();
  image.machine = source.U16(fh);
  uint16_t sectionCount = source.U16(fh + 2);
  image.timeDateStamp = source.U32(fh + 4);
  image.pointerToSymbolTable = source.U32(fh + 8);
  image.numberOfSymbols = source.U32(fh + 12);
  image.sizeOfOptionalHeader = source.U16(fh + 16);
  image.characteristics = source.U16(fh + 18);
  if (sectionCount > kMaxSections) throw PeFormatError("Too many sections");

  uint64_t oh = image.OptionalHeaderOffset();
  // At least the two magic bytes are needed to tell PE32 from PE32+.
  if (image.sizeOfOptionalHeader < 2) throw PeFormatError("Missing optional header");
  std::vector<uint8_t> optional = source.ReadBytes(oh, image.sizeOfOptionalHeader);
  image.magic = GetU16(optional, 0);
  bool plus;
  if (image.magic == pe::kMagicPe32) {
    plus = false;
  } else if (image.magic == pe::kMagicPe32Plus) {
    plus = true;
  } else {
    throw PeFormatError("Unknown optional header magic");
  }
  // The fixed part before the data directories is 96 bytes for PE32 and 112 for PE32+; the
  // directory count is its last field.
  const size_t fixedSize = plus ? 112 : 96;
  if (optional.size() < fixedSize) throw PeFormatError("Optional header too small");
  image.sizeOfInitializedData = GetU32(optional, 8);
  image.addressOfEntryPoint = GetU32(optional, 16);
  // PE32+ keeps a 64-bit ImageBase at 24; PE32 has another field at 24 and a 32-bit base at 28.
  image.imageBase = plus ? (uint64_t{GetU32(optional, 24)} | (uint64_t{GetU32(optional, 28)} << 32))
                         : GetU32(optional, 28);
  image.sectionAlignment = GetU32(optional, 32);
  image.fileAlignment = GetU32(optional, 36);
  image.sizeOfImage = GetU32(optional, 56);
  image.sizeOfHeaders = GetU32(optional, 60);
  image.checkSum = GetU32(optional, 64);
  uint32_t directoryCount = GetU32(optional, plus ? 108 : 92);
  // The count is clamped before the size check, so a huge declared count is judged as 16
  // directories.
  directoryCount = std::min(directoryCount, kMaxDirectories);
  if (fixedSize + uint64_t{directoryCount} * 8 > optional.size()) {
    throw PeFormatError("Data directories exceed the optional header");
  }
  for (uint32_t i = 0; i < directoryCount; ++i) {
    image.dataDirectories.push_back(
        {GetU32(optional, fixedSize + i * 8), GetU32(optional, fixedSize + i * 8 + 4)});
  }
  // Both alignments are nonzero powers of two with sectionAlignment at least fileAlignment; every
  // later AlignUp on this image relies on that.
  if (!IsPowerOfTwo(image.fileAlignment) || !IsPowerOfTwo(image.sectionAlignment) ||
      image.sectionAlignment < image.fileAlignment) {
    throw PeFormatError("Invalid section or file alignment");
  }

  uint64_t table = image.SectionTableOffset();
  std::vector<uint8_t> raw = source.ReadBytes(table, size_t{sectionCount} * pe::kSectionHeaderSize);
  for (uint16_t i = 0; i < sectionCount; ++i) {
    size_t at = size_t{i} * pe::kSectionHeaderSize;
    PeSection s;
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>(at), 8, s.name.begin());
    s.virtualSize = GetU32(raw, at + 8);
    s.virtualAddress = GetU32(raw, at + 12);
    s.sizeOfRawData = GetU32(raw, at + 16);
    s.pointerToRawData = GetU32(raw, at + 20);
    s.pointerToRelocations = GetU32(raw, at + 24);
    s.pointerToLinenumbers = GetU32(raw, at + 28);
    s.numberOfRelocations = GetU16(raw, at + 32);
    s.numberOfLinenumbers = GetU16(raw, at + 34);
    s.characteristics = GetU32(raw, at + 36);
    image.sections.push_back(s);
  }
  return image;
}

void WritePeHeaders(const PeImage& image, std::span<uint8_t> file) {
  uint64_t fh = image.FileHeaderOffset();
  uint64_t tableEnd = image.SectionTableOffset() + image.sections.size() * pe::kSectionHeaderSize;
  // The section table ends behind every other field written here, so this one check bounds all the
  // writes below.
  if (tableEnd > file.size()) throw PeFormatError("Section table does not fit the file");
  PutU16(file, fh, image.machine);
  // The count comes from the vector, so an added section raises NumberOfSections.
  PutU16(file, fh + 2, static_cast<uint16_t>(image.sections.size()));
  PutU32(file, fh + 4, image.timeDateStamp);
  PutU32(file, fh + 8, image.pointerToSymbolTable);
  PutU32(file, fh + 12, image.numberOfSymbols);
  PutU16(file, fh + 16, image.sizeOfOptionalHeader);
  PutU16(file, fh + 18, image.characteristics);
  uint64_t oh = image.OptionalHeaderOffset();
  // Only fields a layout change can alter are written; the rest of the optional header stays as
  // the file has it.
  PutU32(file, oh + 8, image.sizeOfInitializedData);
  PutU32(file, oh + 56, image.sizeOfImage);
  PutU32(file, oh + 60, image.sizeOfHeaders);
  PutU32(file, oh + 64, image.checkSum);
  for (size_t i = 0; i < image.dataDirectories.size(); ++i) {
    PutU32(file, image.DataDirectoryOffset() + i * 8, image.dataDirectories[i].rva);
    PutU32(file, image.DataDirectoryOffset() + i * 8 + 4, image.dataDirectories[i].size);
  }
  uint64_t at = image.SectionTableOffset();
  for (const PeSection& s : image.sections) {
    std::copy(s.name.begin(), s.name.end(), file.begin() + static_cast<std::ptrdiff_t>(at));
    PutU32(file, at + 8, s.virtualSize);
    PutU32(file, at + 12, s.virtualAddress);
    PutU32(file, at + 16, s.sizeOfRawData);
    PutU32(file, at + 20, s.pointerToRawData);
    PutU32(file, at + 24, s.pointerToRelocations);
    PutU32(file, at + 28, s.pointerToLinenumbers);
    PutU16(file, at + 32, s.numberOfRelocations);
    PutU16(file, at + 34, s.numberOfLinenumbers);
    PutU32(file, at + 36, s.characteristics);
    at += pe::kSectionHeaderSize;
  }
}

void FinishPeHeaders(PeImage& image, std::span<uint8_t> file) {
  WritePeHeaders(image, file);
  // The checksum covers the headers just written; its own field counts as zero.
  image.checkSum = ComputePeChecksum(file, image.CheckSumOffset());
  // ComputePeChecksum reads the field as zero, so the stale value left by WritePeHeaders does not
  // matter.
  PutU32(file, image.CheckSumOffset(), image.checkSum);
}

uint32_t Checked32(uint64_t value) {
  if (value > 0xFFFFFFFFull) throw PeFormatError("Image too large");
  return static_cast<uint32_t>(value);
}

uint32_t ComputePeChecksum(std::span<const uint8_t> file, uint64_t checkSumOffset) {
  auto byteAt = [&](size_t i) -> uint32_t {
    // Bytes past the end read as zero, so an odd-length file's last word is padded, and the four
    // checksum bytes are skipped.
    if (i >= file.size() || (i >= checkSumOffset && i < checkSumOffset + 4)) return 0;
    return file[i];
  };
  uint64_t sum = 0;
  size_t size = file.size();
  for (size_t i = 0; i < size; i += 2) {
    sum += byteAt(i) | (byteAt(i + 1) << 8);
    // Folding the carry on each step keeps the sum within 17 bits.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  sum &= 0xFFFF;
  // The folded 16-bit sum plus the file length is the result: 0x1234 with a 0x800-byte file gives
  // 0x1A34.
  return static_cast<uint32_t>(sum + size);
}

}  // namespace ziv
