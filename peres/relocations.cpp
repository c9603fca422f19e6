/*
 * Strips the base relocation section from a non-DLL executable in place. Plan reads the headers
 * and returns edited copies of the file header, optional header and section table, together with
 * the file range of the relocation section to drop. Rewrite then copies the file without that
 * range and writes the edited headers over the copied ones. StripRelocations first renames the
 * original to a ".bak" backup, so Rewrite reads from the backup while recreating the file under
 * its old name, and it renames the backup back if the rewrite throws.
 */
#include "peres/relocations.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "peres/byte_source.h"
#include "peres/pe_image.h"
#include "peres/tfile.h"
#include "platform/raw_file.h"

namespace ziv {

namespace {

// CopyRange moves data in pieces of this size, so no buffer ever grows with the file; for example,
// a count of 20000 goes as 8192, 8192 and 3616 bytes.
constexpr size_t kCopyChunk = 8192;
// Images based at or below this address may have to be moved by the loader.
constexpr uint64_t kLowestFixedBase = 0x3FFFFF;

// What the rewrite needs: the changed headers and the range to cut out.
struct StripPlan {
  // The edited headers are written back starting 4 bytes past this offset, right after the
  // signature.
  uint32_t peOffset = 0;
  std::vector<uint8_t> headers;  // file header, optional header and section table
  // The raw file offset and raw size of the section whose virtual address equals the relocation
  // directory's RVA.
  uint64_t cutOffset = 0;
  uint64_t cutSize = 0;
  // Taken before anything is written, so Rewrite can put the original time back on the new file.
  rawfile::FileTime lastWrite;
};

void CopyRange(TFile& from, TFile& to, uint64_t count) {
  std::vector<uint8_t> buffer(kCopyChunk);
  while (count > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, kCopyChunk));
    from.ReadExact(buffer.data(), n);
    to.WriteExact(buffer.data(), n);
    count -= n;
  }
}

// Reads and changes the headers; nothing when the file must stay as it is.
std::optional<StripPlan> Plan(const std::string& path) {
  TFile file(path, 2, 0, 1);
  StripPlan plan;
  rawfile::Result time = rawfile::GetLastWriteTime(file.Handle(), plan.lastWrite);
  if (time.error != 0) throw EFileError::FromCode(time.error);
  FileSource source(file);
  // Every rejected check returns nothing, so the file is left as it is and StripRelocations
  // returns false.
  if (source.U16(0) != 0x5A4D) return std::nullopt;
  plan.peOffset = source.U32(60);
  if (plan.peOffset == 0 || source.U32(plan.peOffset) != 0x00004550) return std::nullopt;
  const uint64_t fileHeader = uint64_t{plan.peOffset} + 4;
  std::vector<uint8_t> fh = source.ReadBytes(fileHeader, pe::kFileHeaderSize);
  uint16_t characteristics = GetU16(fh, 18);
  // The stripped flag is set only in the copy fh; nothing reaches the disk until Rewrite.
  if (characteristics & (pe::kDll | pe::kRelocsStripped)) return std::nullopt;
  PutU16(fh, 18, static_cast<uint16_t>(characteristics | pe::kRelocsStripped));

  uint16_t optionalSize = GetU16(fh, 16);
  std::vector<uint8_t> oh = source.ReadBytes(fileHeader + pe::kFileHeaderSize, optionalSize);
  if (oh.size() < 2) return std::nullopt;
  uint16_t magic = GetU16(oh, 0);
  if (magic != pe::kMagicPe32 && magic != pe::kMagicPe32Plus) return std::nullopt;
  const bool plus = magic == pe::kMagicPe32Plus;
  // Data directories begin at 96 in a PE32 optional header and at 112 in PE32+, each 8 bytes of
  // RVA and size.
  const size_t directories = plus ? 112 : 96;
  const size_t relocEntry = directories + pe::kDirectoryBaseReloc * 8;
  // The relocation entry must fit inside the optional header that was read, and its index must be
  // below the directory count stored at 92 or 108.
  if (oh.size() < relocEntry + 8 || GetU32(oh, plus ? 108 : 92) <= pe::kDirectoryBaseReloc)
    return std::nullopt;
  uint32_t relocRva = GetU32(oh, relocEntry);
  uint32_t relocSize = GetU32(oh, relocEntry + 4);
  if (relocRva == 0 || relocSize == 0) return std::nullopt;
  // Both the RVA and the size are cleared, so the directory reads as absent.
  PutU32(oh, relocEntry, 0);
  PutU32(oh, relocEntry + 4, 0);
  PutU32(oh, 64, 0);  // checksum: no longer valid, and 0 means "not set"

  uint16_t sectionCount = GetU16(fh, 2);
  std::vector<uint8_t> table = source.ReadBytes(fileHeader + pe::kFileHeaderSize + optionalSize,
                                                size_t{sectionCount} * pe::kSectionHeaderSize);
  bool found = false;
  // Only a section that starts exactly at the relocation RVA and has raw data matches; its raw
  // size is zeroed in the copy, and its raw offset and size become the cut.
  for (uint16_t i = 0; i < sectionCount && !found; ++i) {
    size_t at = size_t{i} * pe::kSectionHeaderSize;
    if (GetU32(table, at + 12) == relocRva && GetU32(table, at + 16) != 0) {
      plan.cutOffset = GetU32(table, at + 20);
      plan.cutSize = GetU32(table, at + 16);
      PutU32(table, at + 16, 0);
      found = true;
    }
  }
  if (!found || plan.cutOffset == 0) return std::nullopt;
  // The cut is checked against the file size here, before Rewrite subtracts it from that size.
  if (!InBounds(source.Size(), plan.cutOffset, plan.cutSize)) return std::nullopt;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    size_t at = size_t{i} * pe::kSectionHeaderSize;
    if (GetU32(table, at + 24) != 0)
      return std::nullopt;  // object-file relocations: not ours to move
    // Raw-data (20) and line-number (28) pointers past the cut move down by cutSize; for example,
    // a cut at 0x5000 of 0x200 bytes moves 0x5400 to 0x5200. The cut section itself keeps its
    // offset because the comparison is strict.
    for (size_t field : {size_t{20}, size_t{28}}) {
      uint32_t offset = GetU32(table, at + field);
      if (offset > plan.cutOffset)
        PutU32(table, at + field, static_cast<uint32_t>(offset - plan.cutSize));
    }
  }
  // A symbol table behind the cut moves with the rest of the file.
  uint32_t symbols = GetU32(fh, 8);
  if (symbols > plan.cutOffset) PutU32(fh, 8, static_cast<uint32_t>(symbols - plan.cutSize));

  // PE32+ stores ImageBase as 8 bytes at 24; PE32 stores it as 4 bytes at 28.
  uint64_t imageBase =
      plus ? (uint64_t{GetU32(oh, 24)} | (uint64_t{GetU32(oh, 28)} << 32)) : GetU32(oh, 28);
  if (imageBase <= kLowestFixedBase) return std::nullopt;

  // The three parts are joined in file order, so Rewrite can write them back with a single call.
  plan.headers = fh;
  plan.headers.insert(plan.headers.end(), oh.begin(), oh.end());
  plan.headers.insert(plan.headers.end(), table.begin(), table.end());
  return plan;
}

// Reads from the backup, which is the original file, and writes a new file at path.
void Rewrite(const std::string& path, const std::string& backup, const StripPlan& plan) {
  TFile original(backup, 2, 0, 1);
  TFile stripped(path, 0, 1, 0);
  if (int error = rawfile::CopyPermissions(backup, stripped.Handle()); error != 0)
    throw EFileError::FromCode(error);
  uint64_t size = static_cast<uint64_t>(original.Size());
  // Copies everything before the cut, skips the cut and copies the rest; for example, a
  // 0x8000-byte file with a 0x1000-byte cut at 0x5000 becomes 0x5000 plus 0x2000 bytes.
  CopyRange(original, stripped, plan.cutOffset);
  original.Seek(static_cast<int64_t>(plan.cutOffset + plan.cutSize));
  CopyRange(original, stripped, size - plan.cutOffset - plan.cutSize);
  // Returns to the headers copied in the first range and overwrites them with the edited ones.
  stripped.Seek(uint64_t{plan.peOffset} + 4);
  stripped.WriteExact(plan.headers.data(), plan.headers.size());
  // Set after the last write, so that the writes cannot change the restored time.
  rawfile::Result time = rawfile::SetLastWriteTime(stripped.Handle(), plan.lastWrite);
  if (time.error != 0) throw EFileError::FromCode(time.error);
}

}  // namespace

bool StripRelocations(const std::string& path) {
  std::optional<StripPlan> plan;
  try {
    // A planning error leaves the file untouched and only yields false.
    plan = Plan(path);
  } catch (const Error&) {
    return false;
  }
  if (!plan) return false;

  const std::string backup = path + ".bak";
  // Until the original has become the backup nothing is changed, so a failure
  // here must not "restore" a stale backup over the file.
  if (rawfile::Exists(backup) && rawfile::Remove(backup) != 0) return false;
  // From here on, the original exists only as the backup.
  if (rawfile::Rename(path, backup) != 0) return false;
  try {
    Rewrite(path, backup, *plan);
  } catch (const Error&) {
    // Removes the partial new file, then puts the original back; the results of both calls are
    // ignored.
    rawfile::Remove(path);
    rawfile::Rename(backup, path);
    return false;
  }
  // The backup is removed only after a complete rewrite.
  rawfile::Remove(backup);
  return true;
}

}  // namespace ziv
