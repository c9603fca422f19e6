/*
 * Finds the file offset and size of one resource in a 32-bit PE image by walking its headers and
 * resource directory through a ByteSource. LocateResource checks the signatures, requires a PE32
 * optional header of fixed size, and takes the section that starts exactly at the resource RVA. It
 * copies that section's raw bytes into a MemorySource, so the three FindEntry lookups (type, name,
 * then the first data entry) read only inside it. Each failed check throws ResourceUpdateError
 * with a numbered reason.
 */
#include "peres/resource_locator.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "peres/resource_directory_format.h"

namespace ziv {

namespace {

using rsrc::kSubdirectoryBit;
// Only this optional header size is accepted, which fixes where the section table starts.
constexpr uint16_t kOptionalHeaderSize32 = 224;

// Looks among the identifier entries of the directory at offset (relative to the
// section) for id; with wantSubdirectory false, any identifier pointing to data.
std::optional<uint32_t> FindEntry(ByteSource& section, uint32_t offset, std::optional<uint16_t> id,
                                  bool wantSubdirectory) {
  // Named entries come first in a table; they are skipped, so a name never matches. For example,
  // with 2 named entries the identifiers start 16 bytes after the header.
  uint64_t named = section.U16(uint64_t{offset} + 12);
  uint64_t ids = section.U16(uint64_t{offset} + 14);
  uint64_t first = uint64_t{offset} + 16 + named * 8;
  for (uint64_t i = 0; i < ids; ++i) {
    uint32_t name = section.U32(first + i * 8);
    uint32_t target = section.U32(first + i * 8 + 4);
    bool subdirectory = (target & kSubdirectoryBit) != 0;
    // The subdirectory bit in the target tells a table apart from a data entry.
    if (subdirectory != wantSubdirectory) continue;
    // Without an id, the first entry of the wanted kind is taken.
    if (id && name != *id) continue;
    return target & ~kSubdirectoryBit;
  }
  return std::nullopt;
}

}  // namespace

LocatedResource LocateResource(ByteSource& file, uint16_t type, uint16_t name) {
  if (file.U16(0) != 0x5A4D) throw ResourceUpdateError("File isn't an EXE file (1)");
  uint32_t pe = file.U32(60);
  if (pe == 0) throw ResourceUpdateError("File isn't a PE file (1)");
  if (file.U32(pe) != 0x00004550) throw ResourceUpdateError("File isn't a PE file (2)");
  uint64_t fileHeader = uint64_t{pe} + 4;
  uint16_t sectionCount = file.U16(fileHeader + 2);
  if (file.U16(fileHeader + 16) != kOptionalHeaderSize32)
    throw ResourceUpdateError("File isn't a PE file (3)");
  uint64_t optional = fileHeader + 20;
  if (file.U16(optional) != 0x10B) throw ResourceUpdateError("File isn't a PE file (4)");
  // The resource directory is directory index 2, and the directories start 96 bytes into a PE32
  // optional header.
  uint32_t resourceRva = file.U32(optional + 96 + 2 * 8);
  uint32_t resourceSize = file.U32(optional + 96 + 2 * 8 + 4);
  if (resourceRva == 0 || resourceSize == 0) throw ResourceUpdateError("No resources (1)");

  uint64_t table = optional + kOptionalHeaderSize32;
  std::optional<uint64_t> sectionOffset;
  uint32_t sectionRaw = 0;
  // Resources that begin inside a section rather than at its start are not found, which gives "No
  // resources (2)".
  for (uint16_t i = 0; i < sectionCount; ++i) {
    uint64_t at = table + uint64_t{i} * 40;
    uint32_t va = file.U32(at + 12);
    uint32_t raw = file.U32(at + 16);
    if (va == resourceRva && raw != 0) {
      sectionOffset = file.U32(at + 20);
      sectionRaw = raw;
      break;
    }
  }
  if (!sectionOffset) throw ResourceUpdateError("No resources (2)");

  // Directory reads stay inside the section's raw data (and the file).
  uint64_t available = file.Size() > *sectionOffset ? file.Size() - *sectionOffset : 0;
  std::vector<uint8_t> bytes = file.ReadBytes(
      *sectionOffset, static_cast<size_t>(std::min<uint64_t>(sectionRaw, available)));
  MemorySource section(bytes);

  // Since the section starts at the resource RVA, directory offsets are offsets into bytes.
  std::optional<uint32_t> typeDir = FindEntry(section, 0, type, true);
  if (!typeDir) throw ResourceUpdateError("Can't find resource (1)");
  std::optional<uint32_t> nameDir = FindEntry(section, *typeDir, name, true);
  if (!nameDir) throw ResourceUpdateError("Can't find resource (2)");
  std::optional<uint32_t> dataEntry = FindEntry(section, *nameDir, std::nullopt, false);
  if (!dataEntry) throw ResourceUpdateError("Can't find resource (3).");

  uint32_t dataRva = section.U32(*dataEntry);
  uint32_t dataSize = section.U32(uint64_t{*dataEntry} + 4);
  // The RVA becomes a file offset through its distance from resourceRva; for example, with 0x4000
  // and 0x4120 the data lies at sectionOffset + 0x120, and it must end within sectionRaw.
  if (dataRva < resourceRva) throw ResourceUpdateError("Invalid resource (1)");
  if (uint64_t{dataRva - resourceRva} + dataSize > sectionRaw)
    throw ResourceUpdateError("Invalid resource (2)");
  return LocatedResource{*sectionOffset + (dataRva - resourceRva), dataSize};
}

}  // namespace ziv
