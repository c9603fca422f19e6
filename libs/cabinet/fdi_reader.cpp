// The decompression calls over libmspack's cabinet decompressor. A copy walks the named
// cabinet's files and goes on into the further cabinets of its set, asking the caller
// for each one (next-cabinet notification) when a file needs it or the list runs out.
#include <cstring>
#include <deque>
#include <new>
#include <string>

#include "libs/cabinet/cab_format.h"
#include "libs/cabinet/cabinet.h"
#include "libs/cabinet/mspack_bridge.h"

namespace ziv::cab {
namespace {

// Holds one libmspack cabinet decompressor built over the bridge, which routes memory and file
// work to the caller's callbacks, and the caller's ERF, which records each failure. FDICreate
// places it by placement new in memory from the caller's alloc callback, and FDIDestroy runs the
// destructor and hands the memory to the caller's free.
class Decompressor {
 public:
  // The bridge is set up before libmspack is given a pointer to its system. If creation fails,
  // cabd_ stays null; Ready reports this and FDICreate then gives up.
  Decompressor(const FdiCallbacks& callbacks, ERF* erf) : erf_(erf) {
    InitMspackBridge(bridge_, callbacks);
    cabd_ = mspack_create_cab_decompressor(&bridge_.system);
  }
  ~Decompressor() {
    if (cabd_ != nullptr) mspack_destroy_cab_decompressor(cabd_);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  bool Ready() const { return cabd_ != nullptr; }
  const FdiCallbacks& Callbacks() const { return bridge_.callbacks; }

  // The auxiliary value stays as the caller's file callbacks left it: it carries the
  // system error of the file operation that failed.
  bool Fail(int code) {
    erf_->erfOper = code;
    erf_->fError = TRUE;
    return false;
  }

  // Clears the whole ERF, including the auxiliary value that Fail leaves in place.
  void Succeed() { *erf_ = ERF{}; }

  bool IsCabinet(INT_PTR hf, FDICABINETINFO* info);
  bool Copy(const char* cabinet, const char* path, PFNFDINOTIFY notify, void* user);

 private:
  friend class CopyRun;
  MspackBridge bridge_;
  mscab_decompressor* cabd_ = nullptr;
  ERF* erf_;
};

// Any libmspack code not listed here, such as a read or checksum error, is reported as a corrupt
// cabinet.
int FromMspack(int error) {
  switch (error) {
    case MSPACK_ERR_OK:
      return FDIERROR_NONE;
    case MSPACK_ERR_OPEN:
      return FDIERROR_CABINET_NOT_FOUND;
    case MSPACK_ERR_SIGNATURE:
      return FDIERROR_NOT_A_CABINET;
    case MSPACK_ERR_NOMEMORY:
      return FDIERROR_ALLOC_FAIL;
    case MSPACK_ERR_WRITE:
      return FDIERROR_TARGET_FILE;
    case MSPACK_ERR_DECRUNCH:
      return FDIERROR_MDI_FAIL;
    default:
      return FDIERROR_CORRUPT_CABINET;
  }
}

// Packs the fields into a DOS date. Bits 9 to 15 hold the years past 1980, bits 5 to 8 the month
// and bits 0 to 4 the day; month 3, for example, contributes 3 << 5 = 96.
USHORT DosDate(const mscabd_file& file) {
  return static_cast<USHORT>(((file.date_y - 1980) << 9) | (file.date_m << 5) | file.date_d);
}

// Packs the fields into a DOS time, which has two-second resolution. A seconds value of 59 is
// stored as 29 and reads back as 58.
USHORT DosTime(const mscabd_file& file) {
  return static_cast<USHORT>((file.time_h << 11) | (file.time_m << 5) | (file.time_s >> 1));
}

// One FDICopy: the cabinets it opened (their names must outlive them: libmspack keeps
// the pointers), the newest cabinet of the chain and the caller's notification.
class CopyRun {
 public:
  CopyRun(Decompressor& owner, PFNFDINOTIFY notify, void* user)
      : owner_(owner), cabd_(owner.cabd_), notify_(notify), user_(user) {}
  // The body runs before names_ is destroyed, so the names libmspack points at are still valid
  // while the cabinets are closed.
  ~CopyRun() {
    if (first_ != nullptr) cabd_->close(cabd_, first_);
  }
  CopyRun(const CopyRun&) = delete;
  CopyRun& operator=(const CopyRun&) = delete;

  bool Run(const char* cabinet, const char* path);

 private:
  // Every notification carries the caller's user pointer in pv.
  INT_PTR Notify(FDINOTIFICATIONTYPE type, FDINOTIFICATION& note) {
    note.pv = user_;
    return notify_(type, &note);
  }
  bool UserAbort() { return owner_.Fail(FDIERROR_USER_ABORT); }
  // Loads the cabinet after the newest one; false with aborted_ when the caller
  // refused, false without when it cannot be had.
  bool LoadNext();
  bool Extract(mscabd_file& file, USHORT folderIndex);

  Decompressor& owner_;
  mscab_decompressor* cabd_;
  PFNFDINOTIFY notify_;
  void* user_;
  std::deque<std::string> names_;
  mscabd_cabinet* first_ = nullptr;
  mscabd_cabinet* newest_ = nullptr;
  char path_[CB_MAX_CAB_PATH] = {};
  bool chainEnded_ = false;
  bool aborted_ = false;
};

// The caller is asked up to 16 times. Each note carries the wanted name and disk, the writable
// path_ buffer, the error from the previous attempt in fdie, the set id, and the index of the
// cabinet after the newest one.
bool CopyRun::LoadNext() {
  if (chainEnded_ || (newest_->flags & MSCAB_HDR_NEXTCAB) == 0 || newest_->nextname == nullptr) {
    chainEnded_ = true;
    return false;
  }
  // The strings are copied because psz1 and psz2 are handed to the caller as writable char
  // pointers.
  std::string nextName = newest_->nextname;
  std::string nextDisk = newest_->nextinfo != nullptr ? newest_->nextinfo : "";
  FDIERROR problem = FDIERROR_NONE;
  std::string lastTried;
  for (int attempt = 0; attempt < 16; ++attempt) {
    FDINOTIFICATION note{};
    note.psz1 = nextName.data();
    note.psz2 = nextDisk.data();
    note.psz3 = path_;
    note.fdie = problem;
    note.setID = newest_->set_id;
    note.iCabinet = static_cast<USHORT>(newest_->set_index + 1);
    if (Notify(fdintNEXT_CABINET, note) == -1) {
      aborted_ = true;
      return UserAbort();
    }
    // The caller may have rewritten path_ through psz3, so a terminator is forced before it is
    // read.
    path_[sizeof(path_) - 1] = '\0';
    const std::string full = std::string(path_) + nextName;
    // The caller named the same place again: the cabinet is not there.
    if (attempt > 0 && full == lastTried) break;
    lastTried = full;
    // push_back on a deque leaves references to earlier elements valid. This keeps every name that
    // libmspack was given alive for the whole run, including the names of failed opens.
    names_.push_back(full);
    mscabd_cabinet* next = cabd_->open(cabd_, names_.back().c_str());
    if (next == nullptr) {
      // The reason for the failure is passed in fdie with the next notification, so the caller can
      // offer another path.
      problem = static_cast<FDIERROR>(FromMspack(cabd_->last_error(cabd_)));
      continue;
    }
    // When libmspack refuses to join the cabinet to the chain, the run stops and the chain is
    // marked as ended.
    if (cabd_->append(cabd_, newest_, next) != MSPACK_ERR_OK) {
      cabd_->close(cabd_, next);
      chainEnded_ = true;
      owner_.Fail(FDIERROR_WRONG_CABINET);
      return false;
    }
    newest_ = next;
    return true;
  }
  // The loop ends here after 16 failed opens or when the same path is named twice. The last open
  // error is reported, or CABINET_NOT_FOUND when none was recorded.
  chainEnded_ = true;
  owner_.Fail(problem == FDIERROR_NONE ? FDIERROR_CABINET_NOT_FOUND : problem);
  return false;
}

// Sends COPY_FILE with the name, size, DOS date and time, attributes and folder index. An answer
// of -1 aborts, 0 skips the file, and any other value is the output handle that this method then
// owns.
bool CopyRun::Extract(mscabd_file& file, USHORT folderIndex) {
  FDINOTIFICATION note{};
  note.psz1 = file.filename;
  note.cb = static_cast<long>(file.length);
  note.date = DosDate(file);
  note.time = DosTime(file);
  note.attribs = static_cast<USHORT>(file.attribs);
  note.iFolder = folderIndex;
  note.setID = first_->set_id;
  const INT_PTR answer = Notify(fdintCOPY_FILE, note);
  if (answer == -1) return UserAbort();
  if (answer == 0) return true;

  const FdiCallbacks& callbacks = owner_.Callbacks();
  // Only the type bits of the folder's compression are kept. A type above LZX is refused, and the
  // handle is closed first because the caller will get no CLOSE_FILE_INFO for it.
  const unsigned type = static_cast<unsigned>(file.folder->comp_type) & tcompMASK_TYPE;
  if (type > tcompTYPE_LZX) {
    callbacks.close(answer);
    return owner_.Fail(FDIERROR_BAD_COMPR_TYPE);
  }
  // The last folder of the newest cabinet may go on in the next one, and further.
  for (;;) {
    // Finds the newest cabinet's last folder. The loop repeats while the file's folder is that
    // folder and the newest cabinet has a successor, because each load makes the new cabinet
    // newest_.
    mscabd_folder* last = newest_->folders;
    while (last != nullptr && last->next != nullptr) last = last->next;
    if (file.folder != last || chainEnded_ || (newest_->flags & MSCAB_HDR_NEXTCAB) == 0) break;
    // When the next cabinet cannot be had and the caller did not abort, extraction is still tried
    // with what is loaded. An abort closes the handle and stops.
    if (!LoadNext()) {
      if (aborted_) {
        callbacks.close(answer);
        return false;
      }
      break;
    }
  }

  // The bridge gets the caller's handle together with a fixed token, which is passed as the output
  // name. Both are cleared after extraction, whatever its result.
  static const char kOutputToken[] = "<caller's output handle>";
  owner_.bridge_.outputToken = kOutputToken;
  owner_.bridge_.outputHandle = answer;
  const int error = cabd_->extract(cabd_, &file, kOutputToken);
  owner_.bridge_.outputToken = nullptr;
  owner_.bridge_.outputHandle = -1;
  if (error != MSPACK_ERR_OK) {
    callbacks.close(answer);
    return owner_.Fail(FromMspack(error));
  }

  FDINOTIFICATION done{};
  done.psz1 = file.filename;
  done.hf = answer;
  done.date = note.date;
  done.time = note.time;
  done.attribs = note.attribs;
  // In CLOSE_FILE_INFO, cb is 1 when the file has the executable attribute and 0 otherwise.
  done.cb = (file.attribs & CAB_A_EXEC) != 0 ? 1 : 0;
  done.iFolder = folderIndex;
  // The handle is given back to the caller here. A reply of -1 aborts the run, and 0 counts as a
  // failure of the target file.
  const INT_PTR closed = Notify(fdintCLOSE_FILE_INFO, done);
  if (closed == -1) return UserAbort();
  if (closed == 0) return owner_.Fail(FDIERROR_TARGET_FILE);
  return true;
}

bool CopyRun::Run(const char* cabinet, const char* path) {
  // A path of the buffer's size or longer is refused, because it would leave no room for the
  // terminator. Shorter paths are copied into the zeroed buffer.
  const size_t pathLength = strnlen(path, sizeof(path_));
  if (pathLength >= sizeof(path_)) return owner_.Fail(FDIERROR_CABINET_NOT_FOUND);
  std::memcpy(path_, path, pathLength);
  // The path and the cabinet name are joined with no separator added.
  names_.push_back(std::string(path_) + cabinet);
  first_ = cabd_->open(cabd_, names_.back().c_str());
  if (first_ == nullptr) return owner_.Fail(FromMspack(cabd_->last_error(cabd_)));
  newest_ = first_;

  FDINOTIFICATION info{};
  std::string nextName = first_->nextname != nullptr ? first_->nextname : "";
  std::string nextDisk = first_->nextinfo != nullptr ? first_->nextinfo : "";
  info.psz1 = nextName.data();
  info.psz2 = nextDisk.data();
  info.psz3 = path_;
  info.setID = first_->set_id;
  info.iCabinet = first_->set_index;
  // The caller may abort here or rewrite path_, which then serves as the directory for later
  // cabinets.
  if (Notify(fdintCABINET_INFO, info) == -1) return UserAbort();
  path_[sizeof(path_) - 1] = '\0';

  // Files of a folder that began in an earlier cabinet cannot be decoded from here.
  const mscabd_folder* continued =
      (first_->flags & MSCAB_HDR_PREVCAB) != 0 ? first_->folders : nullptr;
  std::string prevName = first_->prevname != nullptr ? first_->prevname : "";
  std::string prevDisk = first_->previnfo != nullptr ? first_->previnfo : "";

  // After a successful LoadNext, previous->next is read again, so files joined on after the last
  // one are visited next. When previous is still null, first_->files is read again. The walk ends
  // only when LoadNext fails or a file fails.
  mscabd_file* previous = nullptr;
  for (;;) {
    mscabd_file* file = previous == nullptr ? first_->files : previous->next;
    if (file == nullptr) {
      if (!LoadNext()) {
        if (aborted_) return false;
        // Running out of further cabinets after the last file is not a failure.
        owner_.Succeed();
        return true;
      }
      continue;
    }
    previous = file;
    // Files of a folder continued from the previous cabinet get a PARTIAL_FILE notification with
    // the previous cabinet's name and disk, and are then skipped.
    if (file->folder == continued) {
      FDINOTIFICATION partial{};
      partial.psz1 = file->filename;
      partial.psz2 = prevName.data();
      partial.psz3 = prevDisk.data();
      if (Notify(fdintPARTIAL_FILE, partial) == -1) return UserAbort();
      continue;
    }
    // Folder indexes are counted along the first cabinet's folder list.
    USHORT index = 0;
    for (mscabd_folder* f = first_->folders; f != nullptr && f != file->folder; f = f->next) {
      ++index;
    }
    if (!Extract(*file, index)) return false;
  }
}

// Reads the header at the current position and seeks back to it even after a short read. Seek
// origin 1 is used to learn the position and origin 0 to restore it. The signature and the version
// bytes at 24 and 25 are checked before info is filled from the header's fixed offsets.
bool Decompressor::IsCabinet(INT_PTR hf, FDICABINETINFO* info) {
  const FdiCallbacks& callbacks = bridge_.callbacks;
  const long position = callbacks.seek(hf, 0, 1);
  if (position == -1) return Fail(FDIERROR_NOT_A_CABINET);
  uint8_t header[kHeaderSize];
  const UINT got = callbacks.read(hf, header, sizeof(header));
  callbacks.seek(hf, position, 0);
  if (got != sizeof(header) || GetU32(header) != kSignature) {
    return Fail(FDIERROR_NOT_A_CABINET);
  }
  if (header[25] != kVersionMajor || header[24] != kVersionMinor) {
    return Fail(FDIERROR_UNKNOWN_CABINET_VERSION);
  }
  const uint16_t flags = GetU16(header + 30);
  if (info != nullptr) {
    info->cbCabinet = static_cast<long>(GetU32(header + 8));
    info->cFolders = GetU16(header + 26);
    info->cFiles = GetU16(header + 28);
    info->setID = GetU16(header + 32);
    info->iCabinet = GetU16(header + 34);
    info->fReserve = (flags & kFlagReservePresent) != 0;
    info->hasprev = (flags & kFlagPrevCabinet) != 0;
    info->hasnext = (flags & kFlagNextCabinet) != 0;
  }
  return true;
}

bool Decompressor::Copy(const char* cabinet, const char* path, PFNFDINOTIFY notify, void* user) {
  // A null name, path or callback fails as CABINET_NOT_FOUND before any cabinet is opened.
  if (cabinet == nullptr || path == nullptr || notify == nullptr) {
    return Fail(FDIERROR_CABINET_NOT_FOUND);
  }
  CopyRun run(*this, notify, user);
  return run.Run(cabinet, path);
}

Decompressor* FromHandle(HFDI hfdi) { return static_cast<Decompressor*>(hfdi); }

}  // namespace
}  // namespace ziv::cab

using ziv::cab::Decompressor;
using ziv::cab::FdiCallbacks;

extern "C" {

// An ERF is required, because the decompressor keeps the pointer and reports every later failure
// there; it must outlive the handle. Each callback must be non-null. The cpuType argument is
// ignored.
HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
               PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int /*cpuType*/, ERF* perf) {
  if (perf == nullptr) return nullptr;
  *perf = ERF{};
  if (pfnalloc == nullptr || pfnfree == nullptr || pfnopen == nullptr || pfnread == nullptr ||
      pfnwrite == nullptr || pfnclose == nullptr || pfnseek == nullptr) {
    *perf = ERF{FDIERROR_ALLOC_FAIL, 0, TRUE};
    return nullptr;
  }
  FdiCallbacks callbacks{pfnalloc, pfnfree, pfnopen, pfnread, pfnwrite, pfnclose, pfnseek};
  void* memory = pfnalloc(sizeof(Decompressor));
  if (memory == nullptr) {
    *perf = ERF{FDIERROR_ALLOC_FAIL, 0, TRUE};
    return nullptr;
  }
  auto* decompressor = new (memory) Decompressor(callbacks, perf);
  if (!decompressor->Ready()) {
    decompressor->~Decompressor();
    pfnfree(memory);
    *perf = ERF{FDIERROR_ALLOC_FAIL, 0, TRUE};
    return nullptr;
  }
  return decompressor;
}

BOOL FDIIsCabinet(HFDI hfdi, INT_PTR hf, FDICABINETINFO* pfdici) {
  if (hfdi == nullptr) return FALSE;
  // Exceptions are caught here so that none reaches the C caller.
  try {
    return ziv::cab::FromHandle(hfdi)->IsCabinet(hf, pfdici) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int /*flags*/, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT /*pfnfdid*/, void* pvUser) {
  if (hfdi == nullptr) return FALSE;
  Decompressor* decompressor = ziv::cab::FromHandle(hfdi);
  try {
    return decompressor->Copy(pszCabinet, pszCabPath, pfnfdin, pvUser) ? TRUE : FALSE;
  } catch (const std::bad_alloc&) {
    // Fail always returns false, so these return FALSE with the error recorded.
    return decompressor->Fail(FDIERROR_ALLOC_FAIL) ? TRUE : FALSE;
  } catch (...) {
    return decompressor->Fail(FDIERROR_MDI_FAIL) ? TRUE : FALSE;
  }
}

BOOL FDIDestroy(HFDI hfdi) {
  if (hfdi == nullptr) return FALSE;
  Decompressor* decompressor = ziv::cab::FromHandle(hfdi);
  // The free pointer is read before the destructor runs, because the callbacks live inside the
  // object being destroyed.
  const PFNFREE release = decompressor->Callbacks().free;
  decompressor->~Decompressor();
  release(decompressor);
  return TRUE;
}

}  // extern "C"
