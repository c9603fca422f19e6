/*
 * TkFwCAB builds cabinets through the library's FCI calls. MakeCabinet claims the process-wide
 * guard, configures cabio, creates the library context, and walks AddFiles (one folder each) and
 * RecurseFiles (whole trees) twice: once to count entries for the overall percentage, once to add
 * them. It then flushes the cabinet. The callbacks in CabCallbacks get no pointer to the component
 * and reach it through currentInstance, errorRecord and flushing. Error events take an action by
 * reference, and -1 always ends the operation.
 */
#include "archive/tkfw_cab.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "archive/cabinet_error_texts.h"
#include "archive/cabinet_io.h"
#include "archive/cabinet_mask.h"
#include "archive/cabinet_operation.h"
#include "libs/cabinet/cabinet.h"
#include "platform/dos_time.h"
#include "platform/file_attributes.h"
#include "platform/paths.h"
#include "platform/payload_files.h"
#include "platform/process_info.h"
#include "platform/raw_file.h"

namespace ziv {
namespace {

// Module-wide state of the creation side: the library's callbacks reach the component
// only through it.
TkFwCAB* currentInstance = nullptr;
// Filled by the library through the pointer given to FCICreate, and set to a user abort by the
// catch blocks; cleared before each library call so stale codes are not reported.
ERF errorRecord{};
// True during FCIFlushCabinet, when Status stops passing per-file progress to the handler.
bool flushing = false;
// Seeded in each constructor from both clocks; MakeCabinet draws the cabinet's set ID from it.
std::minstd_rand setIdGenerator;

// The per-cabinet context the library hands back to every callback.
struct CabContext {
  std::string currentFile;
  uint32_t currentSize = 0;
  uint32_t currentDone = 0;
};

void ClearErrorRecord() { errorRecord = ERF{}; }

void CopyName(char* field, size_t capacity, const std::string& text) {
  const size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The entry's folder (up to and including its last separator) and its mask.
void SplitEntry(const std::string& entry, std::string& folder, std::string& mask) {
  const std::string host = ToHostPath(entry);
  folder = ExtractFileDir(host);
  mask = host.substr(folder.size());
}

// Enters a subfolder on the way down; false when it cannot be reached or is already on
// the way (a link back up would recurse without end).
bool EnterFolder(const std::string& folder, std::vector<FolderIdentity>& chain) {
  FolderIdentity identity;
  if (!GetFolderIdentity(folder, identity)) return false;
  if (std::find(chain.begin(), chain.end(), identity) != chain.end()) return false;
  chain.push_back(identity);
  return true;
}

std::string ParentFolder(const std::string& folder) {
  // Takes a folder ending in a separator: "/d/src/" gives "/d/"; empty or one-character input
  // gives an empty string.
  if (folder.size() <= 1) return {};
  return ExtractFileDir(folder.substr(0, folder.size() - 1));
}

// P less its drive part and the separator after it; on POSIX the drive part is the root.
std::string WithoutDrive(const std::string& path) {
  size_t start = 0;
  while (start < path.size() && path[start] == kPathSeparator) ++start;
  return path.substr(start);
}

}  // namespace

// The library's callbacks of the creation side.
struct CabCallbacks {
  static void* Alloc(UINT size) { return std::malloc(size); }
  static void Free(void* memory) { std::free(memory); }
  static int FilePlaced(CCAB*, char*, long, BOOL, void*) { return 0; }

  static INT_PTR Open(char* path, int flags, int, int* err, void*) {
    return cabio::Open(path, flags, *err);
  }
  static UINT Read(INT_PTR handle, void* buffer, UINT count, int* err, void*) {
    return cabio::Read(handle, buffer, count, *err);
  }
  static UINT Write(INT_PTR handle, void* buffer, UINT count, int* err, void*) {
    return cabio::Write(handle, buffer, count, *err);
  }
  static int Close(INT_PTR handle, int* err, void*) { return cabio::Close(handle, *err); }
  static long Seek(INT_PTR handle, long distance, int origin, int* err, void*) {
    return cabio::Seek(handle, distance, origin, *err);
  }
  static int Delete(char* path, int* err, void*) { return cabio::Delete(path, *err); }

  // Names a temporary file in the configured folder, created if missing, or else in the system
  // temporary folder, which is then remembered for later calls.
  static BOOL TempName(char* buffer, int capacity, void*) {
    std::string folder = cabio::TempFolder();
    if (!folder.empty()) {
      folder = WithTrailingSeparator(ToHostPath(folder));
      ForceDirectories(folder);
      if (!DirectoryExists(folder)) return FALSE;
    } else {
      folder = WithTrailingSeparator(::ziv::TempFolder());
      cabio::SetTempFolder(folder);
    }
    int error = 0;
    const std::string name = CreateUniqueFile(folder, "kFw", error);
    // A name of capacity characters or more leaves no room for the terminator, so it fails.
    if (name.empty() || static_cast<int>(name.size()) >= capacity) return FALSE;
    // Only the reserved name is kept; the file itself is removed before the name is handed over.
    rawfile::Remove(name);
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return TRUE;
  }

  static INT_PTR OpenInfo(char* name, USHORT* date, USHORT* time, USHORT* attribs, int* err,
                          void* pv) {
    auto* context = static_cast<CabContext*>(pv);
    const std::string path = name;
    // A folder gets the current time and the special folder handle, whose reads return no data;
    // the progress context is left untouched.
    if (DirectoryExists(path)) {
      const DosDateTime now = ToDosDateTime(CurrentSeconds(), false);
      *date = now.date;
      *time = now.time;
      *attribs = static_cast<USHORT>(GetFileAttributes(path).value_or(kAttributeDirectory) & 0x37);
      return cabio::kFolderHandle;
    }
    const rawfile::Result opened =
        rawfile::Open(path, rawfile::Creation::kOpenExisting, rawfile::Access::kRead);
    if (opened.error != 0) {
      *err = opened.error;
      return -1;
    }
    const int fd = static_cast<int>(opened.value);
    rawfile::FileTime written;
    const rawfile::Result stamped = rawfile::GetLastWriteTime(fd, written);
    if (stamped.error != 0) {
      rawfile::Close(fd);
      *err = stamped.error;
      return -1;
    }
    const DosDateTime stamp = ToDosDateTime(written.seconds, true);
    *date = stamp.date;
    *time = stamp.time;
    *attribs = static_cast<USHORT>(GetFileAttributes(path).value_or(0) & 0x37);
    const rawfile::Result size = rawfile::Size(fd);
    context->currentFile = path;
    // A size that cannot be read becomes 0, which Status reports as 100 percent.
    context->currentSize = static_cast<uint32_t>(size.error == 0 ? size.value : 0);
    context->currentDone = 0;
    return fd;
  }

  static long Status(UINT type, unsigned long, unsigned long uncompressed, void* pv) {
    if (type != statusFile) return 0;
    auto* context = static_cast<CabContext*>(pv);
    // Bytes are counted even while flushing, but nothing reaches the handler then, or when no
    // component is current.
    context->currentDone += static_cast<uint32_t>(uncompressed);
    if (flushing || currentInstance == nullptr) return 0;
    // Example: 50 of 200 bytes gives 25; the 64-bit product keeps done times 100 from overflowing.
    const int percent =
        context->currentSize == 0
            ? 100
            : static_cast<int>(uint64_t{context->currentDone} * 100 / context->currentSize);
    bool abort = false;
    if (currentInstance->OnMinorStatus) {
      currentInstance->OnMinorStatus(*currentInstance, context->currentFile, percent, abort);
    }
    return abort ? -1 : 0;
  }

  static long FlushStatus(UINT, unsigned long, unsigned long, void*) { return 0; }

  // Called when the library moves on to another cabinet; a handler may rename the cabinet and disk
  // and change the disk number.
  static BOOL NextCabinet(CCAB* ccab, unsigned long, void*) {
    TkFwCAB* self = currentInstance;
    if (self == nullptr) return FALSE;
    std::string cabName(ccab->szCab, strnlen(ccab->szCab, sizeof(ccab->szCab)));
    std::string diskName(ccab->szDisk, strnlen(ccab->szDisk, sizeof(ccab->szDisk)));
    bool abort = false;
    if (self->OnMessageNotify) {
      int diskNo = ccab->iDisk;
      self->OnMessageNotify(*self, cabName, diskName, ccab->iCab, diskNo, abort);
      ccab->iDisk = diskNo;
      const std::string previous = self->CabFile;
      // The new cabinet lies in the previous one's folder, since ExtractFileDir keeps the trailing
      // separator; cabio keeps both names scrambled.
      self->CabFile = ExtractFileDir(previous) + cabName;
      cabio::SetCabinetNames(previous, self->CabFile);
    }
    CopyName(ccab->szCab, sizeof(ccab->szCab), cabName);
    CopyName(ccab->szDisk, sizeof(ccab->szDisk), diskName);
    return abort ? FALSE : TRUE;
  }
};

TkFwCAB::TkFwCAB() {
  setIdGenerator.seed(
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                            std::chrono::system_clock::now().time_since_epoch().count()));
  currentInstance = this;
}

TkFwCAB::~TkFwCAB() {
  // Clears the pointer only when it still refers to this object, so destroying an older component
  // leaves a newer one reachable.
  if (currentInstance == this) currentInstance = nullptr;
}

void TkFwCAB::RaiseMajor(int percent) {
  // Handlers receive abort_ by reference; setting it stops the scan and add loops at their next
  // check.
  if (OnMajorStatus) OnMajorStatus(*this, CabFile, percent, abort_);
}

void TkFwCAB::RaiseMinor(const std::string& name, int percent) {
  if (OnMinorStatus) OnMinorStatus(*this, name, percent, abort_);
}

void TkFwCAB::RaiseError(int errId, int apiCode, const std::string& text, int& action) {
  if (OnErrorNotify) OnErrorNotify(*this, errId, apiCode, text, action);
}

// Counts entries matching mask for the major percentage; with StoreEmptyFolders, folders count as
// entries too.
int TkFwCAB::CountFiles(const std::string& mask, const std::string& folder, bool recurse,
                        std::vector<FolderIdentity>& chain) {
  int count = 0;
  const std::vector<FolderEntry> entries = ListFolder(folder);
  if (recurse) {
    for (const FolderEntry& entry : entries) {
      if (!entry.isFolder) continue;
      const std::string sub = folder + entry.name + kPathSeparator;
      if (!EnterFolder(sub, chain)) continue;
      count += CountFiles(mask, sub, true, chain);
      chain.pop_back();
      // Each visited subfolder adds one entry when empty folders are stored, besides its own
      // contents.
      if (StoreEmptyFolders) ++count;
    }
  }
  for (const FolderEntry& entry : entries) {
    if (!CabinetMaskMatches(mask, entry.name)) continue;
    if (!entry.isFolder || StoreEmptyFolders) ++count;
  }
  return count;
}

std::string TkFwCAB::NameInCabinet(const std::string& path, const std::string& entry,
                                   bool recurse) {
  // A rename handler overrides every other rule; it receives the full path without its drive, with
  // Windows separators.
  if (OnRenameFileInCabinet) {
    const std::string name = ToWindowsPath(WithoutDrive(path));
    std::string newName = name;
    OnRenameFileInCabinet(*this, name, newName);
    return newName;
  }
  std::string entryFolder;
  std::string mask;
  SplitEntry(entry, entryFolder, mask);
  if (StorePath && PartialPath) {
    const std::string& base =
        (recurse || HasWildcard(entry)) ? ParentFolder(entryFolder) : entryFolder;
    return ToWindowsPath(path.substr(std::min(base.size(), path.size())));
  }
  if (StorePath) return ToWindowsPath(WithoutDrive(path));
  return ExtractFileName(path);
}

bool TkFwCAB::AddFileToCabinet(const std::string& source, const std::string& name) {
  // With SkipLockedFiles, a file that cannot be opened for reading is skipped and reported as
  // added.
  if (!DirectoryExists(source) && SkipLockedFiles) {
    const rawfile::Result probe =
        rawfile::Open(source, rawfile::Creation::kOpenExisting, rawfile::Access::kRead);
    if (probe.error != 0) return true;
    rawfile::Close(static_cast<int>(probe.value));
  }
  USHORT code = static_cast<USHORT>(CompType);
  // LZX carries its window in the type code: MakeCabinet sets lzxWindow_ to CompFactor + 14
  // clamped to 15..21, so CompFactor 3 gives 17.
  if (CompType == ctLzx) code = static_cast<USHORT>(code | (lzxWindow_ << tcompSHIFT_LZX_WINDOW));
  std::string sourceText = source;
  std::string nameText = name;
  ClearErrorRecord();
  try {
    return FCIAddFile(context_, sourceText.data(), nameText.data(), FALSE,
                      &CabCallbacks::NextCabinet, &CabCallbacks::Status, &CabCallbacks::OpenInfo,
                      code) != FALSE;
  } catch (...) {
    // An event handler that throws inside the library fails the call.
    errorRecord = ERF{FCIERR_USER_ABORT, 0, TRUE};
    return false;
  }
}

void TkFwCAB::AddFolder(const std::string& mask, const std::string& folder, bool recurse,
                        const std::string& entry, std::vector<FolderIdentity>& chain) {
  const std::vector<FolderEntry> entries = ListFolder(folder);
  if (recurse) {
    for (const FolderEntry& sub : entries) {
      if (abort_) return;
      if (!sub.isFolder) continue;
      const std::string path = folder + sub.name + kPathSeparator;
      if (!EnterFolder(path, chain)) continue;
      AddFolder(mask, path, true, entry, chain);
      chain.pop_back();
    }
  }
  for (const FolderEntry& match : entries) {
    if (abort_) return;
    if (!CabinetMaskMatches(mask, match.name)) continue;
    const std::string path = folder + match.name;
    if (match.isFolder) {
      if (!StoreEmptyFolders) continue;
      const std::string name = NameInCabinet(path, entry, recurse);
      // A matching folder is added only when its name in the cabinet contains a backslash, that
      // is, has a folder part.
      if (name.find('\\') != std::string::npos) AddFileToCabinet(path, name);
      continue;
    }
    const std::string name = NameInCabinet(path, entry, recurse);
    // Retries while the handler asks: -1 aborts everything, 0 skips the file, any other action
    // tries again; with no handler the file is skipped.
    for (;;) {
      int action = 0;
      if (AddFileToCabinet(path, name)) break;
      if (!OnErrorNotify) break;
      if (errorRecord.erfOper == FCIERR_USER_ABORT) {
        action = -1;
        RaiseError(kCabErrUserAbort, 0, CabinetCreationErrorText(FCIERR_USER_ABORT), action);
        // A user abort is final whatever the handler answers, because action is forced back to -1.
        action = -1;
      } else {
        RaiseError(kCabErrAddOrFlush, errorRecord.erfType,
                   CabinetCreationErrorText(errorRecord.erfOper), action);
      }
      if (action == -1) {
        abort_ = true;
        break;
      }
      if (action == 0) break;
    }
    if (abort_) return;
    // Skipped files count as done, so the percentage still reaches the counted total; a total of 0
    // reports 100.
    ++done_;
    RaiseMajor(total_ == 0 ? 100 : static_cast<int>(int64_t{done_} * 100 / total_));
  }
}

void TkFwCAB::MakeCabinet() {
  // Throws when another cabinet operation runs; held until MakeCabinet returns.
  CabinetOperationGuard guard;
  // The library's callbacks reach the component that runs, not merely the newest one.
  currentInstance = this;
  abort_ = false;
  total_ = 0;
  done_ = 0;
  // The I/O layer starts clean, then gets this cabinet's name and the password as write key only,
  // so data written to the cabinet is scrambled and data read is left as is.
  cabio::Reset();
  cabio::SetTempFolder(TempFolder);
  cabio::SetCabinetNames({}, CabFile);
  cabio::SetKeys({}, Password);
  lzxWindow_ = std::clamp(CompFactor + 14, 15, 21);

  // An existing cabinet is reported until it is gone; any action other than -1 checks again, so a
  // handler can remove or rename the file.
  for (;;) {
    if (!FileExists(CabFile)) break;
    int action = -1;
    RaiseError(kCabErrCabinetExists, 0, "Cabinet already exists", action);
    if (action == -1) return;
  }

  CCAB ccab{};
  ccab.cb = static_cast<unsigned long>(DiskSize > 0 ? DiskSize : 0);
  ccab.cbFolderThresh = static_cast<unsigned long>(FolderSize > 0 ? FolderSize : 0);
  ccab.cbReserveCFHeader = static_cast<UINT>(Reserved > 0 ? Reserved : 0);
  ccab.iCab = 1;
  ccab.iDisk = 1;
  // A random set ID, of which only the low 16 bits are kept.
  ccab.setID = static_cast<USHORT>(
      std::uniform_int_distribution<int32_t>(0, 2147483646)(setIdGenerator) & 0xFFFF);
  CopyName(ccab.szDisk, sizeof(ccab.szDisk), DiskName);
  CopyName(ccab.szCab, sizeof(ccab.szCab), ExtractFileName(CabFile));
  CopyName(ccab.szCabPath, sizeof(ccab.szCabPath), ExtractFileDir(CabFile));

  CabContext context;
  for (;;) {
    int action = -1;
    ClearErrorRecord();
    context_ = FCICreate(&errorRecord, &CabCallbacks::FilePlaced, &CabCallbacks::Alloc,
                         &CabCallbacks::Free, &CabCallbacks::Open, &CabCallbacks::Read,
                         &CabCallbacks::Write, &CabCallbacks::Close, &CabCallbacks::Seek,
                         &CabCallbacks::Delete, &CabCallbacks::TempName, &ccab, &context);
    if (context_ != nullptr) break;
    RaiseError(kCabErrCreateContext, errorRecord.erfType,
               CabinetCreationErrorText(errorRecord.erfOper), action);
    if (action == -1) return;
  }
  // Destroys the library context on every return from here on, including aborts and failed
  // flushes, and clears context_.
  struct ContextRelease {
    void*& context;
    ~ContextRelease() {
      FCIDestroy(context);
      context = nullptr;
    }
  } release{context_};

  RaiseMajor(0);
  // The scanning message lets a handler abort before counting starts; it is skipped once the major
  // handler has aborted.
  if (!abort_) RaiseMinor("Scanning...", 0);
  if (abort_) {
    int action = -1;
    RaiseError(kCabErrUserAbort, 0, "User abort", action);
    return;
  }

  std::vector<FolderIdentity> chain;
  // Counting pass: AddFiles entries look only in their own folder, so chain is never consulted for
  // them.
  for (const std::string& entry : AddFiles) {
    std::string folder, mask;
    SplitEntry(entry, folder, mask);
    total_ += CountFiles(mask, folder, false, chain);
  }
  for (const std::string& entry : RecurseFiles) {
    std::string folder, mask;
    SplitEntry(entry, folder, mask);
    // The entry's own folder is on the way too: a link back to it is not followed.
    chain.clear();
    EnterFolder(folder, chain);
    total_ += CountFiles(mask, folder, true, chain);
  }
  for (const std::string& entry : AddFiles) {
    if (abort_) break;
    std::string folder, mask;
    SplitEntry(entry, folder, mask);
    AddFolder(mask, folder, false, entry, chain);
  }
  for (const std::string& entry : RecurseFiles) {
    if (abort_) break;
    std::string folder, mask;
    SplitEntry(entry, folder, mask);
    chain.clear();
    EnterFolder(folder, chain);
    AddFolder(mask, folder, true, entry, chain);
  }

  if (!abort_) RaiseMajor(100);
  if (!abort_) RaiseMinor({}, 100);
  if (abort_) return;
  for (;;) {
    int action = -1;
    ClearErrorRecord();
    flushing = true;
    BOOL flushed = FALSE;
    try {
      flushed =
          FCIFlushCabinet(context_, FALSE, &CabCallbacks::NextCabinet, &CabCallbacks::FlushStatus);
    } catch (...) {
      errorRecord = ERF{FCIERR_USER_ABORT, 0, TRUE};
    }
    flushing = false;
    if (flushed) break;
    RaiseError(kCabErrAddOrFlush, errorRecord.erfType,
               CabinetCreationErrorText(errorRecord.erfOper), action);
    // Only action 1 retries the flush; any other answer, including a handler that leaves -1, ends
    // with the failure reported.
    if (action != 1) break;
  }
}

}  // namespace ziv
