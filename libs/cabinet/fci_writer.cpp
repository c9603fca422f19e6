// The compression calls over our cabinet writer.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "libs/cabinet/block_compressor.h"
#include "libs/cabinet/cab_format.h"
#include "libs/cabinet/cabinet.h"

namespace ziv::cab {
namespace {

// Source files are read in pieces of this size, and AddFile cuts each piece into blocks of
// kBlockSize uncompressed bytes.
constexpr UINT kReadChunk = 64 * 1024;
// WriteCabinet collects output up to this many bytes before handing it to the write callback.
constexpr size_t kWriteBuffer = 1 << 20;
// Room kept in a cabinet's size for the names of a next cabinet not asked for yet.
constexpr uint64_t kNextNamesAllowance = 2 * CB_MAX_CABINET_NAME;
// Folder and file counts are written as 16-bit fields, so CabinetIsFull stops a cabinet at 65535
// of either.
constexpr size_t kMaxEntries = 0xFFFF;

// A data block, or the part of one, that a cabinet holds: its bytes in the temporary
// file. A block split between two cabinets has 0 as the uncompressed size of its first
// part, as readers expect.
struct CabBlock {
  // Where this part's compressed bytes start in the temporary file; the second part of a split
  // block starts further in by the bytes already placed.
  uint64_t tempOffset = 0;
  uint16_t compressed = 0;
  uint16_t uncompressed = 0;
  // Covers the part's bytes and both sizes, as BlockChecksum computes them.
  uint32_t checksum = 0;
};

// One folder entry of the current cabinet: its compression code and its data blocks in the order
// WriteCabinet copies them.
struct CabFolder {
  uint16_t type = 0;
  std::vector<CabBlock> blocks;
};

struct CabFile {
  std::string name;
  uint32_t size = 0;
  uint32_t offset = 0;  // in the whole folder, across cabinets
  size_t folder = 0;    // index in this cabinet's folders
  uint16_t date = 0;
  uint16_t time = 0;
  uint16_t attribs = 0;
  // Together with toNext, these choose the folder index WriteCabinet writes in place of the
  // folder's position.
  bool fromPrev = false;
  bool toNext = false;
};

// Stops at the first NUL or after capacity - 1 bytes, so a buffer filled to the end without a
// terminator still gives at most 255 characters when capacity is 256.
std::string BoundedString(const char* text, size_t capacity) {
  return std::string(text, strnlen(text, capacity - 1));
}

// True only if the text has at least one byte of 0x80 or above, and each such lead byte has the
// shape of a 2-, 3- or 4-byte sequence followed by that many continuation bytes. Plain ASCII gives
// false, so the UTF name flag is set only on names that need it.
bool IsValidUtf8WithHighBytes(const std::string& text) {
  bool high = false;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    high = true;
    size_t extra = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
    } else {
      return false;
    }
    // The sequence must end inside the text: with 2 bytes, a lead at index 0 needing 2 more gives
    // 0 + 2 >= 2 and fails.
    if (i + extra >= text.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += extra + 1;
  }
  return high;
}

// The data is summed from seed 0, then the four size bytes read as one word, compressed |
// uncompressed << 16, are XORed in: compressed 0x1234 and uncompressed 0x8000 add 0x80001234.
uint32_t BlockChecksum(std::span<const uint8_t> data, uint16_t uncompressed) {
  const auto compressed = static_cast<uint16_t>(data.size());
  const uint8_t sizes[4] = {static_cast<uint8_t>(compressed), static_cast<uint8_t>(compressed >> 8),
                            static_cast<uint8_t>(uncompressed),
                            static_cast<uint8_t>(uncompressed >> 8)};
  return Checksum(sizes, Checksum(data, 0));
}

// The compression context. Cabinets are laid out as data arrives: blocks are compressed
// into one temporary file, and a cabinet is written as soon as the next one begins (or
// at the flush). Where a cabinet fills up inside a folder, the block at the cut is split
// between the two cabinets, the files with bytes in it are listed in both, and the
// folder ends with the file being added: readers join the two halves of a folder through
// those shared entries and take nothing else from the continued folder.
class Compressor {
 public:
  // Stores the callbacks and a copy of the caller's cabinet record; nothing is opened until Start.
  Compressor(ERF* erf, PFNFCIFILEPLACED placed, PFNFCIFREE free, PFNFCIOPEN open, PFNFCIREAD read,
             PFNFCIWRITE write, PFNFCICLOSE close, PFNFCISEEK seek, PFNFCIDELETE remove,
             PFNFCIGETTEMPFILE tempName, const CCAB& ccab, void* pv)
      : erf_(erf),
        placed_(placed),
        free_(free),
        open_(open),
        read_(read),
        write_(write),
        close_(close),
        seek_(seek),
        delete_(remove),
        tempName_(tempName),
        ccab_(ccab),
        pv_(pv) {}

  // Closes and deletes the temporary file; cabinets already written stay, and data not yet flushed
  // is not written.
  ~Compressor() { DropTemp(); }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // The reserve sizes are written as one 16-bit and two 8-bit fields, so they are checked before
  // the temporary file is created.
  bool Start() {
    if (ccab_.cbReserveCFHeader > kMaxHeaderReserve || ccab_.cbReserveCFFolder > 255 ||
        ccab_.cbReserveCFData > 255) {
      return Fail(FCIERR_CAB_FORMAT_LIMIT, 0);
    }
    return OpenTemp();
  }

  bool AddFile(const char* source, const char* nameInCabinet, BOOL execute,
               PFNFCIGETNEXTCABINET nextCabinet, PFNFCISTATUS status, PFNFCIGETOPENINFO openInfo,
               USHORT typeCompress);
  // The callbacks are kept because closing the folder emits its last block, which may fill the
  // cabinet and need the next one.
  bool FlushFolder(PFNFCIGETNEXTCABINET nextCabinet, PFNFCISTATUS status) {
    nextCabinet_ = nextCabinet;
    status_ = status;
    return CloseFolder();
  }
  bool FlushCabinet(PFNFCIGETNEXTCABINET nextCabinet, PFNFCISTATUS status);

  // Always returns false, so callers can end with return Fail(...).
  bool Fail(int code, int auxiliary) {
    erf_->erfOper = code;
    erf_->erfType = auxiliary;
    erf_->fError = TRUE;
    return false;
  }

  // FCIDestroy needs the free callback after the destructor has run.
  PFNFCIFREE FreeFunction() const { return free_; }

 private:
  bool OpenTemp();
  void DropTemp();
  // Any nonzero reserve turns on the reserve flag and the four reserve-size bytes in the header.
  bool HasReserve() const {
    return ccab_.cbReserveCFHeader != 0 || ccab_.cbReserveCFFolder != 0 ||
           ccab_.cbReserveCFData != 0;
  }
  uint64_t HeaderBytes(bool hasNext, const std::string& nextCab, const std::string& nextDisk) const;
  // The size this cabinet has so far, with room for the names of a next cabinet.
  uint64_t Estimate() const { return estimate_ + kNextNamesAllowance; }
  // Each data block costs its 8-byte header plus the per-block reserve, on top of its compressed
  // bytes.
  uint64_t BlockOverhead() const { return kDataSize + ccab_.cbReserveCFData; }
  uint64_t FolderCost() const { return kFolderSize + ccab_.cbReserveCFFolder; }
  // A 16-byte entry plus the name and its terminator: "a.txt" costs 22 bytes.
  static uint64_t FileCost(const CabFile& file) { return kFileSize + file.name.size() + 1; }
  // The folder offset of the next byte added, counting bytes still waiting in pending_.
  uint64_t FolderBytes() const { return emittedBytes_ + pending_.size(); }
  void AddFolderEntry(uint16_t type) {
    cabFolders_.push_back(CabFolder{type, {}});
    estimate_ += FolderCost();
  }
  void AddFileEntry(CabFile file) {
    estimate_ += FileCost(file);
    cabFiles_.push_back(std::move(file));
  }
  bool OpenFolder(USHORT typeCompress);
  bool CloseFolder();
  bool EmitBlock(std::span<const uint8_t> data);
  bool PlaceBlock(uint64_t tempOffset, std::span<const uint8_t> data, uint16_t uncompressed,
                  uint64_t blockStart, uint64_t blockEnd);
  bool AskNextCabinet(std::string& cabName, std::string& diskName);
  // Writes this cabinet with a link to the next and starts the next one; with a cut
  // block, the files with bytes in it go on in the continued folder.
  bool MoveToNextCabinet(bool cutBlock, uint64_t blockStart, uint64_t blockEnd);
  bool WriteCabinet(bool hasNext, const std::string& nextCab, const std::string& nextDisk);
  void StartCabinet(bool hasPrev, std::string prevCab, std::string prevDisk);
  // Full when either count reaches 65535, or when adding extra bytes would leave no room for one
  // block header and one byte of data. With cb 1000, an estimate of 900 (allowance included),
  // extra 80 and an overhead of 8, 989 <= 1000, so the cabinet is not full.
  bool CabinetIsFull(uint64_t extra) const {
    return cabFiles_.size() >= kMaxEntries || cabFolders_.size() >= kMaxEntries ||
           Estimate() + extra + BlockOverhead() + 1 > ccab_.cb;
  }

  ERF* erf_;
  PFNFCIFILEPLACED placed_;
  PFNFCIFREE free_;
  PFNFCIOPEN open_;
  PFNFCIREAD read_;
  PFNFCIWRITE write_;
  PFNFCICLOSE close_;
  PFNFCISEEK seek_;
  PFNFCIDELETE delete_;
  PFNFCIGETTEMPFILE tempName_;
  CCAB ccab_;
  void* pv_;
  // The callbacks of the latest public call, used deep inside EmitBlock and MoveToNextCabinet.
  PFNFCIGETNEXTCABINET nextCabinet_ = nullptr;
  // Filled by AskNextCabinet; it becomes ccab_ only after the current cabinet is written, because
  // WriteCabinet still needs the current name and number.
  CCAB nextCcab_{};
  // Set by FlushCabinet, so the next AddFile asks for the next cabinet's record before listing
  // anything.
  bool pendingNewCabinet_ = false;
  PFNFCISTATUS status_ = nullptr;

  std::string tempPath_;
  INT_PTR temp_ = -1;
  // The end of the temporary file, where the next compressed block is written.
  uint64_t tempSize_ = 0;

  // The cabinet being filled.
  std::vector<CabFolder> cabFolders_;
  std::vector<CabFile> cabFiles_;
  // Bytes the current cabinet would take now, without the names of a next cabinet.
  uint64_t estimate_ = 0;
  bool hasPrev_ = false;
  std::string prevCab_;
  std::string prevDisk_;
  bool wroteCabinet_ = false;

  // The open folder: its uncompressed bytes so far, the block not yet compressed.
  bool folderOpen_ = false;
  // A file with another compression code starts a new folder.
  uint16_t folderType_ = 0;
  uint64_t emittedBytes_ = 0;  // uncompressed bytes already in blocks
  // Counted across cabinets for a continued folder, since only OpenFolder resets it; EmitBlock
  // refuses a block past 65535.
  size_t folderBlocks_ = 0;
  // Set on the folder carried into a new cabinet, so no later file joins it.
  bool folderEndsWithFile_ = false;
  std::unique_ptr<BlockCompressor> compressor_;
  // Uncompressed bytes waiting for a full block, never more than kBlockSize; reused output buffer
  // for each compressed block follows.
  std::vector<uint8_t> pending_;
  std::vector<uint8_t> compressed_;
};

// The name is taken from the callback and opened with exclusive create, so a file already at that
// path fails with FCIERR_TEMP_FILE and the callback's error. The first cabinet then starts without
// a previous link.
bool Compressor::OpenTemp() {
  char name[CB_MAX_FILENAME] = {};
  if (!tempName_(name, sizeof(name), pv_)) return Fail(FCIERR_TEMP_FILE, 0);
  tempPath_ = BoundedString(name, sizeof(name));
  int err = 0;
  temp_ = open_(tempPath_.data(), CAB_O_RDWR | CAB_O_CREAT | CAB_O_EXCL | CAB_O_BINARY,
                CAB_S_IREAD | CAB_S_IWRITE, &err, pv_);
  if (temp_ == -1) return Fail(FCIERR_TEMP_FILE, err);
  StartCabinet(false, {}, {});
  return true;
}

// temp_ is cleared before the delete so a second call does nothing; close and delete errors are
// ignored.
void Compressor::DropTemp() {
  if (temp_ == -1) return;
  int err = 0;
  close_(temp_, &err, pv_);
  temp_ = -1;
  delete_(tempPath_.data(), &err, pv_);
}

// 36 bytes, plus the reserve fields, plus each linked cabinet and disk name with a terminator: no
// reserve and a previous pair "a.cab"/"d1" give 36 + 6 + 3 = 45.
uint64_t Compressor::HeaderBytes(bool hasNext, const std::string& nextCab,
                                 const std::string& nextDisk) const {
  uint64_t bytes = kHeaderSize;
  if (HasReserve()) bytes += kHeaderReserveFieldsSize + ccab_.cbReserveCFHeader;
  if (hasPrev_) bytes += prevCab_.size() + 1 + prevDisk_.size() + 1;
  if (hasNext) bytes += nextCab.size() + 1 + nextDisk.size() + 1;
  return bytes;
}

// The estimate starts without next-cabinet names; Estimate adds a fixed allowance for them until
// they are known.
void Compressor::StartCabinet(bool hasPrev, std::string prevCab, std::string prevDisk) {
  hasPrev_ = hasPrev;
  prevCab_ = std::move(prevCab);
  prevDisk_ = std::move(prevDisk);
  cabFolders_.clear();
  cabFiles_.clear();
  estimate_ = HeaderBytes(false, {}, {});
}

// A new block compressor is made for each folder, and the folder entry goes into the current
// cabinet.
bool Compressor::OpenFolder(USHORT typeCompress) {
  compressor_ = MakeBlockCompressor(typeCompress);
  if (!compressor_) return Fail(FCIERR_BAD_COMPR_TYPE, 0);
  AddFolderEntry(typeCompress);
  folderOpen_ = true;
  folderType_ = typeCompress;
  emittedBytes_ = 0;
  folderBlocks_ = 0;
  folderEndsWithFile_ = false;
  pending_.clear();
  return true;
}

// Does nothing without an open folder. The partial block goes out as the folder's last, shorter
// block; it is swapped out of pending_ first, because EmitBlock adds its size to emittedBytes_ and
// FolderBytes would otherwise count it twice.
bool Compressor::CloseFolder() {
  if (!folderOpen_) return true;
  if (!pending_.empty()) {
    std::vector<uint8_t> last;
    last.swap(pending_);
    if (!EmitBlock(last)) return false;
  }
  folderOpen_ = false;
  compressor_.reset();
  if (status_ != nullptr && status_(statusFolder, 0, 0, pv_) == -1) {
    return Fail(FCIERR_USER_ABORT, 0);
  }
  return true;
}

// Compresses one block, appends it to the temporary file, then places it in the current cabinet,
// possibly across several. Start and end are the block's uncompressed range in the folder, used to
// find the files a cut would split.
bool Compressor::EmitBlock(std::span<const uint8_t> data) {
  if (folderBlocks_ >= kMaxBlocksPerFolder) return Fail(FCIERR_CAB_FORMAT_LIMIT, 0);
  if (!compressor_->Compress(data, compressed_) || compressed_.size() > kMaxCompressedBlock) {
    return Fail(FCIERR_MCI_FAIL, 0);
  }
  int err = 0;
  if (seek_(temp_, static_cast<long>(tempSize_), 0, &err, pv_) == -1 ||
      write_(temp_, compressed_.data(), static_cast<UINT>(compressed_.size()), &err, pv_) !=
          compressed_.size()) {
    return Fail(FCIERR_TEMP_FILE, err);
  }
  const uint64_t tempOffset = tempSize_;
  tempSize_ += compressed_.size();
  const uint64_t end = emittedBytes_ + data.size();
  const uint64_t start = emittedBytes_;
  emittedBytes_ = end;
  ++folderBlocks_;
  // At most kBlockSize (32768) uncompressed bytes, which fits in 16 bits.
  if (!PlaceBlock(tempOffset, compressed_, static_cast<uint16_t>(data.size()), start, end)) {
    return false;
  }
  if (status_ != nullptr && status_(statusFile, static_cast<unsigned long>(compressed_.size()),
                                    static_cast<unsigned long>(data.size()), pv_) == -1) {
    return Fail(FCIERR_USER_ABORT, 0);
  }
  return true;
}

// Places as much of the block as fits before the cabinet limit; only the final part carries the
// uncompressed size. With cb 50000, Estimate plus overhead at 40000 and a 15000-byte block, 10000
// bytes stay here with uncompressed size 0, the cabinet is written, and the other 5000 go into the
// next cabinet. The loop repeats if the rest is still too big.
bool Compressor::PlaceBlock(uint64_t tempOffset, std::span<const uint8_t> data,
                            uint16_t uncompressed, uint64_t blockStart, uint64_t blockEnd) {
  size_t done = 0;
  for (;;) {
    const size_t remaining = data.size() - done;
    const uint64_t used = Estimate() + BlockOverhead();
    const uint64_t room = used < ccab_.cb ? ccab_.cb - used : 0;
    CabBlock part;
    part.tempOffset = tempOffset + done;
    if (remaining <= room) {
      part.compressed = static_cast<uint16_t>(remaining);
      part.uncompressed = uncompressed;
      part.checksum = BlockChecksum(data.subspan(done), uncompressed);
      cabFolders_.back().blocks.push_back(part);
      estimate_ += BlockOverhead() + remaining;
      return true;
    }
    // The cabinet is full inside this block: its first part stays here.
    const size_t first = static_cast<size_t>(room);
    part.compressed = static_cast<uint16_t>(first);
    part.uncompressed = 0;
    part.checksum = BlockChecksum(data.subspan(done, first), 0);
    cabFolders_.back().blocks.push_back(part);
    estimate_ += BlockOverhead() + first;
    done += first;
    if (!MoveToNextCabinet(true, blockStart, blockEnd)) return false;
    // A cabinet that cannot take one byte of data beside its entries never fills.
    if (Estimate() + BlockOverhead() >= ccab_.cb) return Fail(FCIERR_CAB_FORMAT_LIMIT, 0);
  }
}

// Fails with FCIERR_CAB_FILE when no callback was given. The callback gets a copy of the record
// with the cabinet number raised by one and the current estimate; a false return is taken as a
// user abort.
bool Compressor::AskNextCabinet(std::string& cabName, std::string& diskName) {
  if (nextCabinet_ == nullptr) return Fail(FCIERR_CAB_FILE, 0);
  CCAB next = ccab_;
  ++next.iCab;
  if (!nextCabinet_(&next, static_cast<unsigned long>(estimate_), pv_)) {
    return Fail(FCIERR_USER_ABORT, 0);
  }
  // The callback may fill the buffers to the end; terminators are forced before the names are
  // read.
  next.szCab[sizeof(next.szCab) - 1] = '\0';
  next.szDisk[sizeof(next.szDisk) - 1] = '\0';
  next.szCabPath[sizeof(next.szCabPath) - 1] = '\0';
  cabName = BoundedString(next.szCab, sizeof(next.szCab));
  diskName = BoundedString(next.szDisk, sizeof(next.szDisk));
  // Readers refuse an empty name in a set's links: an unnamed disk is named after its
  // cabinet.
  if (diskName.empty()) diskName = cabName;
  if (cabName.empty()) return Fail(FCIERR_CAB_FILE, 0);
  nextCcab_ = next;
  return true;
}

// The next cabinet is asked for first, because the cabinet written now names it in its header.
bool Compressor::MoveToNextCabinet(bool cutBlock, uint64_t blockStart, uint64_t blockEnd) {
  std::string nextCab;
  std::string nextDisk;
  if (!AskNextCabinet(nextCab, nextDisk)) return false;
  std::vector<CabFile> carried;
  if (cutBlock) {
    const size_t folder = cabFolders_.size() - 1;
    for (CabFile& file : cabFiles_) {
      if (file.folder != folder) continue;
      const uint64_t start = file.offset;
      const uint64_t end = start + file.size;
      // A file belongs to the cut block when its bytes overlap the block's range; an empty file
      // counts when its offset lies inside or on either end. With a block of [32768, 65536), a
      // file at 0 of size 32768 ends at 32768 and is not carried, while a file at 60000 is.
      const bool touches = file.size == 0 ? (start >= blockStart && start <= blockEnd)
                                          : (start < blockEnd && end > blockStart);
      if (!touches) continue;
      file.toNext = true;
      // The copy opens the next cabinet, as folder 0 there, marked as continued from the previous
      // cabinet.
      CabFile twin = file;
      twin.folder = 0;
      twin.fromPrev = true;
      twin.toNext = false;
      carried.push_back(std::move(twin));
    }
    if (carried.empty()) return Fail(FCIERR_MCI_FAIL, 0);
  }
  // Names taken before ccab_ is replaced; they become the previous-cabinet link, with an unnamed
  // disk named after its cabinet as in AskNextCabinet.
  std::string thisCab = BoundedString(ccab_.szCab, sizeof(ccab_.szCab));
  std::string thisDisk = BoundedString(ccab_.szDisk, sizeof(ccab_.szDisk));
  if (thisDisk.empty()) thisDisk = thisCab;
  if (!WriteCabinet(true, nextCab, nextDisk)) return false;
  ccab_ = nextCcab_;
  StartCabinet(true, std::move(thisCab), std::move(thisDisk));
  if (cutBlock) {
    AddFolderEntry(folderType_);
    for (CabFile& twin : carried) AddFileEntry(std::move(twin));
    // Nothing else may join the continued folder: it ends with the file being added.
    folderEndsWithFile_ = true;
  } else {
    // Without a cut, the next file opens a fresh folder in the new cabinet.
    folderOpen_ = false;
    compressor_.reset();
  }
  return true;
}

// Sizes come from the lists themselves, not the estimate, and the total must fit the 32-bit size
// field.
bool Compressor::WriteCabinet(bool hasNext, const std::string& nextCab,
                              const std::string& nextDisk) {
  const uint64_t header = HeaderBytes(hasNext, nextCab, nextDisk);
  const uint64_t folderBytes = cabFolders_.size() * FolderCost();
  uint64_t fileBytes = 0;
  for (const CabFile& file : cabFiles_) fileBytes += FileCost(file);
  uint64_t dataBytes = 0;
  for (const CabFolder& folder : cabFolders_) {
    for (const CabBlock& block : folder.blocks) dataBytes += BlockOverhead() + block.compressed;
  }
  const uint64_t total = header + folderBytes + fileBytes + dataBytes;
  if (total > UINT32_MAX) return Fail(FCIERR_CAB_FORMAT_LIMIT, 0);

  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(header + folderBytes + fileBytes));
  PutU32(out, kSignature);
  PutU32(out, 0);
  PutU32(out, static_cast<uint32_t>(total));
  PutU32(out, 0);
  // File entries follow the folder entries, so their offset is the header plus all folder entries.
  PutU32(out, static_cast<uint32_t>(header + folderBytes));
  PutU32(out, 0);
  PutU8(out, kVersionMinor);
  PutU8(out, kVersionMajor);
  PutU16(out, static_cast<uint16_t>(cabFolders_.size()));
  PutU16(out, static_cast<uint16_t>(cabFiles_.size()));
  PutU16(out, static_cast<uint16_t>((hasPrev_ ? kFlagPrevCabinet : 0) |
                                    (hasNext ? kFlagNextCabinet : 0) |
                                    (HasReserve() ? kFlagReservePresent : 0)));
  PutU16(out, ccab_.setID);
  PutU16(out, static_cast<uint16_t>(ccab_.iCab));
  if (HasReserve()) {
    PutU16(out, static_cast<uint16_t>(ccab_.cbReserveCFHeader));
    PutU8(out, static_cast<uint8_t>(ccab_.cbReserveCFFolder));
    PutU8(out, static_cast<uint8_t>(ccab_.cbReserveCFData));
    out.insert(out.end(), ccab_.cbReserveCFHeader, 0);
  }
  const auto putName = [&out](const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  };
  if (hasPrev_) {
    putName(prevCab_);
    putName(prevDisk_);
  }
  if (hasNext) {
    putName(nextCab);
    putName(nextDisk);
  }
  // The first data block follows all entries; each folder's offset is where its first block lands
  // after the previous folders' blocks.
  uint64_t blockOffset = header + folderBytes + fileBytes;
  for (const CabFolder& folder : cabFolders_) {
    PutU32(out, static_cast<uint32_t>(blockOffset));
    PutU16(out, static_cast<uint16_t>(folder.blocks.size()));
    PutU16(out, folder.type);
    out.insert(out.end(), ccab_.cbReserveCFFolder, 0);
    for (const CabBlock& block : folder.blocks) blockOffset += BlockOverhead() + block.compressed;
  }
  for (CabFile& file : cabFiles_) {
    uint16_t index = static_cast<uint16_t>(file.folder);
    // A file carried in and still spilling into the next cabinet gets 0xFFFF; the others use their
    // own continuation code or their folder position.
    if (file.fromPrev && file.toNext) {
      index = kFolderContinuedPrevAndNext;
    } else if (file.fromPrev) {
      index = kFolderContinuedFromPrev;
    } else if (file.toNext) {
      index = kFolderContinuedToNext;
    }
    PutU32(out, file.size);
    PutU32(out, file.offset);
    PutU16(out, index);
    PutU16(out, file.date);
    PutU16(out, file.time);
    PutU16(out, file.attribs);
    putName(file.name);
    // A -1 from the placed callback aborts before the cabinet file is opened, so nothing of this
    // cabinet is written.
    if (placed_ != nullptr && placed_(&ccab_, file.name.data(), static_cast<long>(file.size),
                                      file.fromPrev ? TRUE : FALSE, pv_) == -1) {
      return Fail(FCIERR_USER_ABORT, 0);
    }
  }

  // Path and name are joined as given, with no separator added; the open uses exclusive create, so
  // an existing cabinet file fails.
  std::string path = BoundedString(ccab_.szCabPath, sizeof(ccab_.szCabPath)) +
                     BoundedString(ccab_.szCab, sizeof(ccab_.szCab));
  int err = 0;
  const INT_PTR cabinet = open_(path.data(), CAB_O_RDWR | CAB_O_CREAT | CAB_O_EXCL | CAB_O_BINARY,
                                CAB_S_IREAD | CAB_S_IWRITE, &err, pv_);
  if (cabinet == -1) return Fail(FCIERR_CAB_FILE, err);

  bool ok = true;
  const auto drain = [&](bool force) {
    if (!ok || out.empty() || (!force && out.size() < kWriteBuffer)) return;
    int writeErr = 0;
    if (write_(cabinet, out.data(), static_cast<UINT>(out.size()), &writeErr, pv_) != out.size()) {
      ok = Fail(FCIERR_CAB_FILE, writeErr);
    }
    out.clear();
  };
  // Header and entries are written before any data.
  drain(true);
  // An impossible position forces a seek before the first block; later blocks that follow on in
  // the temporary file skip it.
  uint64_t position = UINT64_MAX;
  std::vector<uint8_t> data;
  for (const CabFolder& folder : cabFolders_) {
    for (const CabBlock& block : folder.blocks) {
      if (!ok) break;
      if (position != block.tempOffset &&
          seek_(temp_, static_cast<long>(block.tempOffset), 0, &err, pv_) == -1) {
        ok = Fail(FCIERR_TEMP_FILE, err);
        break;
      }
      PutU32(out, block.checksum);
      PutU16(out, block.compressed);
      PutU16(out, block.uncompressed);
      out.insert(out.end(), ccab_.cbReserveCFData, 0);
      data.resize(block.compressed);
      // A zero-length part reads nothing from the temporary file.
      if (block.compressed != 0 &&
          read_(temp_, data.data(), block.compressed, &err, pv_) != block.compressed) {
        ok = Fail(FCIERR_TEMP_FILE, err);
        break;
      }
      position = block.tempOffset + block.compressed;
      out.insert(out.end(), data.begin(), data.end());
      drain(false);
    }
  }
  drain(true);
  // A close failure is reported only when nothing failed before, so the first error stays in the
  // ERF.
  if (close_(cabinet, &err, pv_) != 0 && ok) ok = Fail(FCIERR_CAB_FILE, err);
  if (!ok) return false;
  wroteCabinet_ = true;
  if (status_ != nullptr && status_(statusCabinet, static_cast<unsigned long>(total),
                                    static_cast<unsigned long>(total), pv_) == -1) {
    return Fail(FCIERR_USER_ABORT, 0);
  }
  return true;
}

// Validates, opens the source, lists its entry with the whole size, then streams its bytes into
// blocks; a cabinet may fill and be written while the file is read.
bool Compressor::AddFile(const char* source, const char* nameInCabinet, BOOL execute,
                         PFNFCIGETNEXTCABINET nextCabinet, PFNFCISTATUS status,
                         PFNFCIGETOPENINFO openInfo, USHORT typeCompress) {
  nextCabinet_ = nextCabinet;
  status_ = status;
  if (source == nullptr || nameInCabinet == nullptr || openInfo == nullptr) {
    return Fail(FCIERR_OPEN_SRC, 0);
  }
  // Reading up to 256 characters lets a name of exactly 256 be seen and rejected; accepted names
  // are 1 to 255 characters.
  const std::string name = BoundedString(nameInCabinet, CB_MAX_FILENAME + 1);
  if (name.empty() || name.size() >= CB_MAX_FILENAME) return Fail(FCIERR_CAB_FORMAT_LIMIT, 0);
  // The compression code is checked before the source is opened; this compressor is only a probe
  // and is dropped.
  if (!MakeBlockCompressor(typeCompress)) return Fail(FCIERR_BAD_COMPR_TYPE, 0);
  // After a flush the next cabinet's record is asked for here; it starts without a previous link,
  // since StartCabinet in FlushCabinet cleared it.
  if (pendingNewCabinet_) {
    std::string nextCab;
    std::string nextDisk;
    if (!AskNextCabinet(nextCab, nextDisk)) return false;
    ccab_ = nextCcab_;
    pendingNewCabinet_ = false;
  }

  USHORT date = 0;
  USHORT time = 0;
  USHORT attribs = 0;
  int err = 0;
  std::string sourcePath = source;
  const INT_PTR handle = openInfo(sourcePath.data(), &date, &time, &attribs, &err, pv_);
  if (handle == -1) return Fail(FCIERR_OPEN_SRC, err);
  // Closes the source on every return path, exceptions included; the close error is ignored.
  struct SourceClose {
    Compressor& self;
    INT_PTR handle;
    ~SourceClose() {
      int ignored = 0;
      self.close_(handle, &ignored, self.pv_);
    }
  } sourceClose{*this, handle};

  // The size is known before the data: a cabinet written while the file is still being
  // read lists it whole.
  const long end = seek_(handle, 0, 2, &err, pv_);
  // Seek type 2 gives the end offset and type 0 rewinds; a negative size or a failed rewind is a
  // read error.
  if (end < 0 || seek_(handle, 0, 0, &err, pv_) != 0) return Fail(FCIERR_READ_SRC, err);
  const uint64_t size = static_cast<uint64_t>(end);
  if (size > UINT32_MAX) return Fail(FCIERR_CAB_FORMAT_LIMIT, 0);

  CabFile entry;
  entry.name = name;
  entry.size = static_cast<uint32_t>(size);
  entry.date = date;
  entry.time = time;
  // The callback's exec and UTF bits are dropped; both are set from the arguments and the name
  // instead.
  entry.attribs = static_cast<uint16_t>(attribs & ~(CAB_A_EXEC | CAB_A_NAME_IS_UTF));
  if (execute) entry.attribs |= CAB_A_EXEC;
  if (IsValidUtf8WithHighBytes(name)) entry.attribs |= CAB_A_NAME_IS_UTF;

  // A new folder starts when none is open, the open one is continued, the code differs, the folder
  // has reached its threshold before this file, or the file would push it past the uncompressed
  // limit. With a threshold of 100000 and 120000 bytes already in the folder, the file starts a
  // new folder.
  bool newFolder = !folderOpen_ || folderEndsWithFile_ || folderType_ != typeCompress ||
                   FolderBytes() >= ccab_.cbFolderThresh ||
                   FolderBytes() + size > kMaxFolderUncompressed;
  const uint64_t entryCost = FileCost(entry);
  // Only a cabinet that already holds files can be ended for lack of room. Closing the folder may
  // itself cut into the next cabinet, so fullness is checked again before moving, and the file
  // then opens a new folder either way.
  if (!cabFiles_.empty() && CabinetIsFull(entryCost + (newFolder ? FolderCost() : 0))) {
    // No room for this file's entry: the cabinet ends with the folder before it.
    if (!CloseFolder()) return false;
    if (!cabFiles_.empty() && CabinetIsFull(entryCost + FolderCost()) &&
        !MoveToNextCabinet(false, 0, 0)) {
      return false;
    }
    newFolder = true;
  }
  if (newFolder) {
    if (!CloseFolder() || !OpenFolder(typeCompress)) return false;
  }
  // In an empty cabinet, moving on cannot help, so an entry that still does not fit is a format
  // limit.
  if (cabFiles_.empty() && CabinetIsFull(entryCost)) return Fail(FCIERR_CAB_FORMAT_LIMIT, 0);
  entry.offset = static_cast<uint32_t>(FolderBytes());
  entry.folder = cabFolders_.size() - 1;
  // The entry is listed before its bytes arrive, so a cut during them finds it among the files to
  // carry.
  AddFileEntry(std::move(entry));

  std::vector<uint8_t> chunk(kReadChunk);
  uint64_t left = size;
  while (left > 0) {
    err = 0;
    const UINT want = static_cast<UINT>(std::min<uint64_t>(left, kReadChunk));
    const UINT got = read_(handle, chunk.data(), want, &err, pv_);
    // A -1 or more bytes than asked is a read failure.
    if (got == static_cast<UINT>(-1) || got > want) return Fail(FCIERR_READ_SRC, err);
    // A file that shrank while it was read cannot match its listed size.
    if (got == 0) return Fail(FCIERR_READ_SRC, err);
    left -= got;
    size_t used = 0;
    while (used < got) {
      // Fills pending_ to exactly one block, emits it at once, and leaves the remainder for the
      // next file or CloseFolder. With 30000 pending and 65536 read, 2768 complete one block,
      // 32768 make another, and 30000 remain.
      const size_t take = std::min<size_t>(got - used, kBlockSize - pending_.size());
      pending_.insert(pending_.end(), chunk.begin() + static_cast<ptrdiff_t>(used),
                      chunk.begin() + static_cast<ptrdiff_t>(used + take));
      used += take;
      if (pending_.size() == kBlockSize) {
        std::vector<uint8_t> full;
        full.swap(pending_);
        if (!EmitBlock(full)) return false;
      }
    }
  }
  // The continued folder is closed right after its file, so the next file opens a new one.
  if (folderEndsWithFile_ && !CloseFolder()) return false;
  return true;
}

// Writes the current cabinet with no next link; with no files nothing is written and the call
// succeeds.
bool Compressor::FlushCabinet(PFNFCIGETNEXTCABINET nextCabinet, PFNFCISTATUS status) {
  nextCabinet_ = nextCabinet;
  status_ = status;
  if (!CloseFolder()) return false;
  if (cabFiles_.empty()) return true;
  if (!WriteCabinet(false, {}, {})) return false;
  // Files added after a flush go into a further cabinet.
  StartCabinet(false, {}, {});
  pendingNewCabinet_ = true;
  return true;
}

// The handle is the Compressor pointer that FCICreate returns.
Compressor* FromHandle(HFCI hfci) { return static_cast<Compressor*>(hfci); }

}  // namespace
}  // namespace ziv::cab

using ziv::cab::Compressor;
using ziv::cab::FromHandle;

extern "C" {

// The ERF is required, since every error lands there. Missing callbacks set the error flag with
// code FCIERR_NONE; the placed callback may be null, since WriteCabinet checks it. The object is
// built in memory from the caller's allocator, and when Start fails it is destroyed and freed,
// with Start's code already in the ERF.
HFCI FCICreate(ERF* perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf,
               PFNFCIOPEN pfnopen, PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose,
               PFNFCISEEK pfnseek, PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, CCAB* pccab,
               void* pv) {
  if (perf == nullptr) return nullptr;
  *perf = ERF{};
  if (pfna == nullptr || pfnf == nullptr || pfnopen == nullptr || pfnread == nullptr ||
      pfnwrite == nullptr || pfnclose == nullptr || pfnseek == nullptr || pfndelete == nullptr ||
      pfnfcigtf == nullptr || pccab == nullptr) {
    perf->erfOper = FCIERR_NONE;
    perf->fError = TRUE;
    return nullptr;
  }
  try {
    void* memory = pfna(sizeof(Compressor));
    if (memory == nullptr) {
      *perf = ERF{FCIERR_ALLOC_FAIL, 0, TRUE};
      return nullptr;
    }
    auto* compressor = new (memory) Compressor(perf, pfnfcifp, pfnf, pfnopen, pfnread, pfnwrite,
                                               pfnclose, pfnseek, pfndelete, pfnfcigtf, *pccab, pv);
    if (!compressor->Start()) {
      compressor->~Compressor();
      pfnf(memory);
      return nullptr;
    }
    return compressor;
  } catch (const std::bad_alloc&) {
    *perf = ERF{FCIERR_ALLOC_FAIL, 0, TRUE};
  } catch (...) {
    *perf = ERF{FCIERR_MCI_FAIL, 0, TRUE};
  }
  return nullptr;
}

// A null handle returns FALSE without touching any ERF; exceptions become error codes, and since
// Fail returns false the result is FALSE.
BOOL FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, BOOL fExecute,
                PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi,
                USHORT typeCompress) {
  if (hfci == nullptr) return FALSE;
  Compressor* compressor = FromHandle(hfci);
  try {
    return compressor->AddFile(pszSourceFile, pszFileName, fExecute, pfnfcignc, pfnfcis, pfnfcigoi,
                               typeCompress)
               ? TRUE
               : FALSE;
  } catch (const std::bad_alloc&) {
    return compressor->Fail(FCIERR_ALLOC_FAIL, 0) ? TRUE : FALSE;
  } catch (...) {
    return compressor->Fail(FCIERR_MCI_FAIL, 0) ? TRUE : FALSE;
  }
}

// Any exception here is recorded as an allocation failure.
BOOL FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis) {
  if (hfci == nullptr) return FALSE;
  Compressor* compressor = FromHandle(hfci);
  try {
    return compressor->FlushFolder(pfnfcignc, pfnfcis) ? TRUE : FALSE;
  } catch (...) {
    return compressor->Fail(FCIERR_ALLOC_FAIL, 0) ? TRUE : FALSE;
  }
}

// The second argument is ignored: a flush always ends the cabinet without a next link, and later
// files go into a further cabinet.
BOOL FCIFlushCabinet(HFCI hfci, BOOL /*fGetNextCab*/, PFNFCIGETNEXTCABINET pfnfcignc,
                     PFNFCISTATUS pfnfcis) {
  if (hfci == nullptr) return FALSE;
  Compressor* compressor = FromHandle(hfci);
  try {
    return compressor->FlushCabinet(pfnfcignc, pfnfcis) ? TRUE : FALSE;
  } catch (const std::bad_alloc&) {
    return compressor->Fail(FCIERR_ALLOC_FAIL, 0) ? TRUE : FALSE;
  } catch (...) {
    return compressor->Fail(FCIERR_MCI_FAIL, 0) ? TRUE : FALSE;
  }
}

// The free callback is read before the destructor, which deletes the temporary file; data not
// flushed is not written.
BOOL FCIDestroy(HFCI hfci) {
  if (hfci == nullptr) return FALSE;
  Compressor* compressor = FromHandle(hfci);
  const PFNFCIFREE release = compressor->FreeFunction();
  compressor->~Compressor();
  release(compressor);
  return TRUE;
}

}  // extern "C"
