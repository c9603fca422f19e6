// The model of a PE image's headers (file header, optional header, data
// directories, section table) read from a bounded byte source, and the writer
// that puts a changed model back into the file's header bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error.h"
#include "peres/byte_source.h"

namespace ziv {

// Raised when bytes do not form a PE image the readers can work with.
class PeFormatError : public Error {
 public:
  using Error::Error;
};

struct PeDataDirectory {
  uint32_t rva = 0;
  uint32_t size = 0;
};

struct PeSection {
  std::array<uint8_t, 8> name{};
  uint32_t virtualSize = 0;
  uint32_t virtualAddress = 0;
  uint32_t sizeOfRawData = 0;
  uint32_t pointerToRawData = 0;
  uint32_t pointerToRelocations = 0;
  uint32_t pointerToLinenumbers = 0;
  uint16_t numberOfRelocations = 0;
  uint16_t numberOfLinenumbers = 0;
  uint32_t characteristics = 0;

  std::string Name() const;
  // The extent the section occupies in memory (a zero virtual size means the raw size).
  uint32_t MemorySize() const { return virtualSize != 0 ? virtualSize : sizeOfRawData; }
};

namespace pe {
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
// File header characteristics.
enum Characteristics : uint16_t { kRelocsStripped = 0x0001, kDll = 0x2000 };
constexpr uint32_t kScnInitializedData = 0x00000040;
// Indices of the data directories.
enum DirectoryIndex : int {
  kDirectoryResource = 2,
  kDirectoryCertificate = 4,
  kDirectoryBaseReloc = 5,
  kDirectoryDebug = 6,
};
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kFileHeaderSize = 20;
}  // namespace pe

// File bytes at or behind `from` move by `by`.
struct FileMove {
  uint64_t from = 0;
  int64_t by = 0;

  // The offset as a header field after the move; PeFormatError past 32 bits.
  uint32_t Apply(uint64_t offset) const;
};

struct PeImage {
  uint64_t fileSize = 0;
  uint32_t peOffset = 0;
  // File header.
  uint16_t machine = 0;
  uint32_t timeDateStamp = 0;
  uint32_t pointerToSymbolTable = 0;
  uint32_t numberOfSymbols = 0;
  uint16_t sizeOfOptionalHeader = 0;
  uint16_t characteristics = 0;
  // Optional header.
  uint16_t magic = 0;
  uint32_t sizeOfInitializedData = 0;
  uint32_t addressOfEntryPoint = 0;
  uint64_t imageBase = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfImage = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t checkSum = 0;
  std::vector<PeDataDirectory> dataDirectories;
  std::vector<PeSection> sections;

  bool Pe32Plus() const { return magic == pe::kMagicPe32Plus; }
  uint64_t FileHeaderOffset() const { return uint64_t{peOffset} + 4; }
  uint64_t OptionalHeaderOffset() const { return FileHeaderOffset() + pe::kFileHeaderSize; }
  uint64_t CheckSumOffset() const { return OptionalHeaderOffset() + 64; }
  uint64_t DataDirectoryOffset() const { return OptionalHeaderOffset() + (Pe32Plus() ? 112 : 96); }
  uint64_t SectionTableOffset() const { return OptionalHeaderOffset() + sizeOfOptionalHeader; }
  PeDataDirectory Directory(int index) const;

  // The section whose memory extent holds the RVA, if any.
  const PeSection* SectionForRva(uint32_t rva) const;
  // The file offset of [rva, rva + size) when all of it is backed by file bytes.
  std::optional<uint64_t> RvaToOffset(uint32_t rva, uint32_t size) const;
  // Where the highest section ends in memory, and the last section's raw data in the file.
  uint64_t MemoryEnd() const;
  uint64_t RawDataEnd() const;

  // Section changes of a writer that lays the file out again.
  void MoveSectionsUp(size_t first, uint32_t by);
  // Moves the file offsets of section data, COFF relocations and line numbers
  // and the symbol table; the section `keep` is left as it is.
  void MoveFileData(const FileMove& move, size_t keep);
};

// Parses and checks the headers; raises PeFormatError (or EFileError for a
// truncated source) for anything that is not a well-formed 32- or 64-bit image.
PeImage ParsePeImage(ByteSource& source);

// Writes the model's header fields and section table over the header bytes of file.
void WritePeHeaders(const PeImage& image, std::span<uint8_t> file);
// The same for a file that is complete, with the checksum of the whole of it.
void FinishPeHeaders(PeImage& image, std::span<uint8_t> file);

// The PE checksum of a whole file, the checksum field itself counted as zero.
uint32_t ComputePeChecksum(std::span<const uint8_t> file, uint64_t checkSumOffset);

// A value for a 32-bit header field; PeFormatError when it does not fit.
uint32_t Checked32(uint64_t value);

inline uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

}  // namespace ziv
