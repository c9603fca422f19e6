/*
 * Lists and extracts cabinet files through the cabinet library's decompression interface.
 * UncabCallbacks routes the library's memory and file I/O through cabio and records each failure
 * in the module-wide errorRecord. The library hands callbacks no component pointer, so the
 * notifications reach the component through currentInstance, which both public methods set before
 * running. ListCabinet searches for a cabinet header, collects the entries, then reports them
 * through OnFileInfo and OnExecuteBit. ExtractCabinet builds an ExtractContext and lets
 * ExtractNotify send each notification to CopyFile, CloseFile or NextCabinet. File errors go to
 * OnErrorNotify with an action in which 1 retries, -1 aborts and any other value skips the entry.
 */
#include "archive/tkfw_uncab.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "archive/cabinet_error_texts.h"
#include "archive/cabinet_io.h"
#include "archive/cabinet_operation.h"
#include "archive/extract_name_check.h"
#include "libs/cabinet/cabinet.h"
#include "platform/dos_time.h"
#include "platform/file_attributes.h"
#include "platform/paths.h"
#include "platform/raw_file.h"

namespace ziv {
namespace {

// Module-wide state of the extraction side.
TkFwUNCAB* currentInstance = nullptr;
// Passed to FDICreate and filled by the I/O callbacks below; it is cleared before each library
// call so that a failure reports only its own codes.
ERF errorRecord{};

void ClearErrorRecord() { errorRecord = ERF{}; }

// Lowercases only A-Z and leaves other bytes as they are, so the wanted-name match ignores case
// for ASCII letters only: "Read.ME" and "read.me" match each other.
std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// Unpacks the DOS layout: date bits 9-15 hold the years since 1980, bits 5-8 the month and bits
// 0-4 the day; time bits 11-15 hold the hour, 5-10 the minute and 0-4 the seconds in two-second
// units, so the seconds are always even.
TCabDateTime FromDos(USHORT date, USHORT time) {
  TCabDateTime value;
  value.year = 1980 + (date >> 9);
  value.month = (date >> 5) & 0x0F;
  value.day = date & 0x1F;
  value.hour = time >> 11;
  value.minute = (time >> 5) & 0x3F;
  value.second = (time & 0x1F) * 2;
  return value;
}

// The name is copied into a string while the notification runs, so the list outlives the library
// call.
struct ListedFile {
  std::string name;
  int size = 0;
  USHORT date = 0;
  USHORT time = 0;
  USHORT attribs = 0;
};

// The extraction context handed to the library.
struct ExtractContext {
  std::string targetFolder;
  bool storePath = true;
  std::unordered_set<std::string> wanted;  // folded names
  int64_t total = 0;
  int64_t done = 0;
  // Folders that have already been created and checked for links, so later entries in the same
  // folder skip both steps.
  std::unordered_set<std::string> safeFolders;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

struct UncabCallbacks {
  static void* Alloc(UINT size) { return std::malloc(size); }
  static void Free(void* memory) { std::free(memory); }
  // Each I/O wrapper passes its result through unchanged and stores the system error only on that
  // call's failure value: -1 for Open, Read and Seek, a short count for Write and nonzero for
  // Close.
  static INT_PTR Open(char* path, int flags, int) {
    int error = 0;
    const INT_PTR handle = cabio::Open(path, flags, error);
    if (handle == -1) errorRecord.erfType = error;
    return handle;
  }
  static UINT Read(INT_PTR handle, void* buffer, UINT count) {
    int error = 0;
    const UINT got = cabio::Read(handle, buffer, count, error);
    if (got == static_cast<UINT>(-1)) errorRecord.erfType = error;
    return got;
  }
  static UINT Write(INT_PTR handle, void* buffer, UINT count) {
    int error = 0;
    const UINT put = cabio::Write(handle, buffer, count, error);
    if (put != count) errorRecord.erfType = error;
    return put;
  }
  static int Close(INT_PTR handle) {
    int error = 0;
    const int result = cabio::Close(handle, error);
    if (result != 0) errorRecord.erfType = error;
    return result;
  }
  static long Seek(INT_PTR handle, long distance, int origin) {
    int error = 0;
    const long result = cabio::Seek(handle, distance, origin, error);
    if (result == -1) errorRecord.erfType = error;
    return result;
  }

  // The record is cleared first, so a null result reports only this creation's error.
  static HFDI Create() {
    ClearErrorRecord();
    return FDICreate(&Alloc, &Free, &Open, &Read, &Write, &Close, &Seek, cpuUNKNOWN, &errorRecord);
  }

  static INT_PTR ListNotify(FDINOTIFICATIONTYPE type, FDINOTIFICATION* note) {
    // Returning 0 for fdintCOPY_FILE tells the library to skip the entry, so listing records names
    // without writing any file.
    if (type != fdintCOPY_FILE) return 0;
    auto* files = static_cast<std::vector<ListedFile>*>(note->pv);
    files->push_back(
        ListedFile{note->psz1, static_cast<int>(note->cb), note->date, note->time, note->attribs});
    return 0;
  }

  // Counts what an extraction with no names handles: the folder entries.
  static INT_PTR CountNotify(FDINOTIFICATIONTYPE type, FDINOTIFICATION* note) {
    // Returns 0 for every entry as well, so this pass writes nothing.
    if (type == fdintCOPY_FILE && (note->attribs & kAttributeDirectory) != 0) {
      ++*static_cast<int64_t*>(note->pv);
    }
    return 0;
  }

  static int Percent(const ExtractContext& context) {
    // A total of zero or less gives 100 and avoids dividing by zero. Otherwise integer division
    // truncates: done 3 and total 8 give 300 / 8 = 37.
    if (context.total <= 0) return 100;
    return static_cast<int>(context.done * 100 / context.total);
  }

  // Raises 807; without a handler the action stays as preset.
  static void FileError(TkFwUNCAB& self, int systemError, const std::string& message, int& action) {
    if (self.OnErrorNotify)
      self.OnErrorNotify(self, kUncabErrFileOperation, systemError, message, action);
  }

  // The answer after a name was refused: the entry is skipped unless the handler aborts.
  static INT_PTR Refuse(TkFwUNCAB& self, ExtractContext& context, const std::string& name,
                        const std::string& reason) {
    // The action is preset to 0, so without a handler a refused entry is skipped and not aborted.
    int action = 0;
    FileError(self, 0, "Refused to extract " + Quoted(name) + ": " + reason, action);
    if (action == -1) return -1;
    // Refused entries still count as done, so the percentages can reach 100.
    ++context.done;
    bool abort = false;
    if (self.OnStatus) self.OnStatus(self, name, Percent(context), abort);
    return abort ? -1 : 0;
  }

  static INT_PTR CopyFile(TkFwUNCAB& self, ExtractContext& context, FDINOTIFICATION* note) {
    const std::string name = note->psz1;
    const bool directory = (note->attribs & kAttributeDirectory) != 0;
    const bool wanted = context.wanted.count(FoldCase(name)) != 0;
    // Directory entries are always handled; files only when their folded name was asked for.
    if (!directory && !wanted) return 0;
    if (const auto reason = UnsafeStoredName(name)) return Refuse(self, context, name, *reason);
    const std::string target = ExtractTargetPath(context.targetFolder, name, context.storePath);
    const std::string folder = ExtractFileDir(target);
    // Folders below the target already checked (and made) stay checked: the extraction
    // itself never makes a link.
    const bool folderKnown = context.safeFolders.count(folder) != 0;
    // Directories are not looked up and count as missing; their own path is checked for links
    // below instead.
    const EntryKind targetKind = directory ? EntryKind::kMissing : GetEntryKind(target);
    if ((!folderKnown && PassesThroughLink(context.targetFolder, folder)) ||
        targetKind == EntryKind::kLink ||
        (directory && PassesThroughLink(context.targetFolder, target))) {
      return Refuse(self, context, name, "the path passes through a symbolic link");
    }
    bool abort = false;
    if (directory) {
      // Windows ignores read-only on folders; here it would lock the folder's contents.
      if (context.storePath) ForceDirectories(target);
      // A folder entry counts as done here, because the library never sends it a close
      // notification.
      ++context.done;
      if (self.OnStatus) self.OnStatus(self, target, Percent(context), abort);
      return abort ? -1 : 0;
    }

    bool skip = false;
    int action = -1;
    if (!folderKnown) {
      // Each round resets the action to -1, so a handler that leaves it unchanged aborts. errno is
      // read right after ForceDirectories, before DirectoryExists can change it, and a folder that
      // exists by then counts as made.
      while (!DirectoryExists(folder)) {
        action = -1;
        ForceDirectories(folder);
        const int error = errno;
        if (DirectoryExists(folder)) break;
        FileError(self, error, "Unable to create folder " + Quoted(WithTrailingSeparator(folder)),
                  action);
        if (action != 1) break;
      }
      // The folder still missing means abort if the action stayed -1, or skip this file if it is
      // any other value; a made folder is remembered as safe.
      if (!DirectoryExists(folder)) {
        if (action == -1) return -1;
        skip = true;
      } else {
        context.safeFolders.insert(folder);
      }
    }

    if (!skip && targetKind != EntryKind::kMissing) {
      bool overwrite = false;
      // With oaAsk and no handler, overwrite stays false and the existing file is kept.
      switch (self.Overwrite) {
        case oaAlways:
          overwrite = true;
          break;
        case oaNever:
          overwrite = false;
          break;
        case oaAsk:
          if (self.OnAskOverwrite) self.OnAskOverwrite(self, target, overwrite, abort);
          break;
      }
      if (!overwrite) {
        skip = true;
      } else if (!abort) {
        int removeError = 0;
        for (;;) {
          action = -1;
          // Attributes are cleared first so that a read-only file can be removed.
          SetFileAttributes(target, 0);
          removeError = rawfile::Remove(target);
          if (removeError == 0) break;
          FileError(self, removeError, "Unable to overwrite file " + Quoted(target), action);
          if (action != 1) break;
        }
        if (removeError != 0) {
          if (action == -1) return -1;
          skip = true;
        }
      }
    }

    INT_PTR handle = 0;
    if (!skip && !abort) {
      for (;;) {
        action = -1;
        int error = 0;
        // A -1 from Open is turned into 0, because 0 is the answer that tells the library to skip
        // the entry.
        handle = cabio::Open(target, CAB_O_CREAT | CAB_O_RDWR | CAB_O_BINARY, error);
        if (handle != -1) break;
        handle = 0;
        FileError(self, error, "Unable to create file " + Quoted(target), action);
        if (action != 1) break;
      }
      if (handle == 0) {
        if (action == -1) return -1;
        skip = true;
      }
    }
    // Only skipped entries count here; an opened file counts once, in CloseFile.
    if (skip) ++context.done;
    if (!abort && self.OnStatus) self.OnStatus(self, target, Percent(context), abort);
    if (abort) {
      // On abort the library never receives the handle, so it is closed here.
      if (handle > 0) {
        int ignored = 0;
        cabio::Close(handle, ignored);
      }
      return -1;
    }
    // A nonzero handle makes the library write the entry's data into it and later send
    // fdintCLOSE_FILE_INFO for it.
    return handle;
  }

  static INT_PTR CloseFile(TkFwUNCAB& self, ExtractContext& context, FDINOTIFICATION* note) {
    // The path is rebuilt the same way as in CopyFile, so the attributes reach the file that was
    // written.
    const std::string target =
        ExtractTargetPath(context.targetFolder, note->psz1, context.storePath);
    const int64_t seconds = FromDosDateTimeLocal(DosDateTime{note->date, note->time});
    // The stored local time is set through the still-open handle, before the close.
    rawfile::SetLastWriteTime(static_cast<int>(note->hf), rawfile::FileTime{seconds, 0});
    int error = 0;
    cabio::Close(note->hf, error);
    // A new file is writable already: only read-only has something to change.
    if ((note->attribs & kAttributeReadOnly) != 0) SetFileAttributes(target, note->attribs);
    ++context.done;
    bool abort = false;
    if (self.OnStatus) self.OnStatus(self, target, Percent(context), abort);
    // Returning 1 tells the library the close succeeded; -1 ends the copy.
    return abort ? -1 : 1;
  }

  static INT_PTR NextCabinet(TkFwUNCAB& self, FDINOTIFICATION* note) {
    // Without a handler the library goes on with the path it already has.
    if (!self.OnMessageNotify) return 0;
    std::string path = note->psz3;
    bool abort = false;
    self.OnMessageNotify(self, note->psz1, note->psz2, path, abort);
    cabio::SetCabinetNames(self.CabFile, path + note->psz1);
    // The handler may change the path. The path is then written back into the library's buffer,
    // truncated so it fits together with its terminating zero.
    const size_t length = std::min<size_t>(path.size(), CB_MAX_CAB_PATH - 1);
    std::memcpy(note->psz3, path.data(), length);
    note->psz3[length] = '\0';
    return abort ? -1 : 0;
  }

  static INT_PTR ExtractNotify(FDINOTIFICATIONTYPE type, FDINOTIFICATION* note) {
    TkFwUNCAB* self = currentInstance;
    auto* context = static_cast<ExtractContext*>(note->pv);
    // With no running component the notification answers -1 and ends the copy.
    if (self == nullptr) return -1;
    switch (type) {
      case fdintCOPY_FILE:
        return CopyFile(*self, *context, note);
      case fdintCLOSE_FILE_INFO:
        return CloseFile(*self, *context, note);
      case fdintNEXT_CABINET:
        return NextCabinet(*self, note);
      default:
        return 0;
    }
  }
};

TkFwUNCAB::TkFwUNCAB() { currentInstance = this; }

TkFwUNCAB::~TkFwUNCAB() {
  // The pointer is cleared only if it still names this object, so destroying an idle component
  // leaves a running one attached.
  if (currentInstance == this) currentInstance = nullptr;
}

void TkFwUNCAB::ListCabinet() {
  CabinetOperationGuard guard;
  currentInstance = this;
  cabio::SetKeys(Password, {});
  cabio::SetCabinetNames({}, CabFile);
  HFDI context = UncabCallbacks::Create();
  // Unlike ExtractCabinet, a failed creation is reported once and never retried.
  if (context == nullptr) {
    int action = -1;
    if (OnErrorNotify) {
      OnErrorNotify(*this, kUncabErrCreateContext, errorRecord.erfType,
                    CabinetExtractionErrorText(errorRecord.erfOper), action);
    }
    return;
  }
  // From here on, every return path destroys the context.
  struct Release {
    HFDI context;
    ~Release() { FDIDestroy(context); }
  } release{context};

  // The header search starts at offset 0. Each failed probe moves the start one byte further and
  // rewinds, until a header is found, SeekThreshold is reached or the next start would lie past
  // the last byte. For a 10-byte file, offsets 0 through 9 are tried; if the size is unknown (-1),
  // only offset 0 is tried.
  cabio::SetStartOffset(0);
  int error = 0;
  const INT_PTR handle = cabio::Open(CabFile, CAB_O_RDONLY | CAB_O_BINARY, error);
  FDICABINETINFO info{};
  bool found = false;
  if (handle >= 0) {
    ClearErrorRecord();
    found = FDIIsCabinet(context, handle, &info) != FALSE;
    const long size = cabio::Seek(handle, 0, 2, error);
    cabio::Seek(handle, 0, 0, error);
    // Past the end of the file no header can start: stop there rather than count on.
    const int64_t lastStart = size < 0 ? -1 : int64_t{size};
    while (!found && cabio::StartOffset() < SeekThreshold &&
           int64_t{cabio::StartOffset()} + 1 < lastStart) {
      cabio::AddToOffsetSet(handle);
      cabio::SetStartOffset(cabio::StartOffset() + 1);
      cabio::Seek(handle, 0, 0, error);
      ClearErrorRecord();
      found = FDIIsCabinet(context, handle, &info) != FALSE;
    }
  }
  std::vector<ListedFile> files;
  bool listed = false;
  if (found) {
    std::string name = ExtractFileName(CabFile);
    // Taking the name off the end leaves the folder with its trailing separator, and FDICopy takes
    // the two parts separately.
    std::string folder = CabFile.substr(0, CabFile.size() - name.size());
    ClearErrorRecord();
    // An exception thrown from the callbacks counts as a failed listing.
    try {
      listed = FDICopy(context, name.data(), folder.data(), 0, &UncabCallbacks::ListNotify, nullptr,
                       &files) != FALSE;
    } catch (...) {
      listed = false;
    }
  }
  if (handle >= 0) cabio::Close(handle, error);
  // A missing header and a failed listing give the same report, with apiCode 0.
  if (!found || !listed) {
    int action = -1;
    if (OnErrorNotify) {
      OnErrorNotify(*this, kUncabErrInvalidCabinet, 0, "Invalid cabinet file", action);
    }
    return;
  }
  // The cabinet details are stored only once the listing has succeeded.
  cCabSize = static_cast<int32_t>(info.cbCabinet);
  cCabFolderCount = info.cFolders;
  cCabFileCount = info.cFiles;
  cCabSetID = info.setID;
  cCabNumber = info.iCabinet;
  cCabReserve = info.fReserve != FALSE;
  cCabHasPrev = info.hasprev != FALSE;
  cCabHasNext = info.hasnext != FALSE;
  for (const ListedFile& file : files) {
    if (OnFileInfo) OnFileInfo(*this, file.name, file.size, FromDos(file.date, file.time));
    if ((file.attribs & CAB_A_EXEC) != 0 && OnExecuteBit) OnExecuteBit(*this, file.name);
  }
}

void TkFwUNCAB::ExtractCabinet() {
  CabinetOperationGuard guard;
  // The library's callbacks reach the component that runs, not merely the newest one.
  currentInstance = this;
  cabio::SetKeys(Password, {});
  cabio::SetCabinetNames({}, CabFile);
  HFDI context = nullptr;
  // A handler that leaves the action at -1 ends the call; any other value tries creation again.
  for (;;) {
    context = UncabCallbacks::Create();
    if (context != nullptr) break;
    int action = -1;
    if (OnErrorNotify) {
      OnErrorNotify(*this, kUncabErrCreateContext, errorRecord.erfType,
                    CabinetExtractionErrorText(errorRecord.erfOper), action);
    }
    if (action == -1) return;
  }
  struct Release {
    HFDI context;
    ~Release() { FDIDestroy(context); }
  } release{context};

  ExtractContext extract;
  // The trailing separator lets ExtractTargetPath append stored names directly.
  extract.targetFolder = WithTrailingSeparator(ToHostPath(TargetFolder));
  extract.storePath = StorePath;
  for (const std::string& name : ExtractFiles) extract.wanted.insert(FoldCase(name));
  extract.total = static_cast<int64_t>(ExtractFiles.size());

  std::string name = ExtractFileName(CabFile);
  std::string folder = CabFile.substr(0, CabFile.size() - name.size());
  if (extract.total == 0) {
    // With no names, what the extraction handles is the folder entries: count them so
    // the percentages have a base.
    int64_t count = 0;
    ClearErrorRecord();
    FDICopy(context, name.data(), folder.data(), 0, &UncabCallbacks::CountNotify, nullptr, &count);
    // The names are reset, so the real pass starts again from the first cabinet.
    cabio::SetCabinetNames({}, CabFile);
    extract.total = count;
  }
  ClearErrorRecord();
  bool copied = false;
  try {
    copied = FDICopy(context, name.data(), folder.data(), 0, &UncabCallbacks::ExtractNotify,
                     nullptr, &extract) != FALSE;
  } catch (...) {
    copied = false;
    // An exception thrown from a callback is reported as a user abort unless the library had
    // already recorded an operation error.
    if (errorRecord.erfOper == 0) errorRecord.erfOper = FDIERROR_USER_ABORT;
  }
  // Success, or the lack of a handler, means nothing is reported.
  if (copied || !OnErrorNotify) return;
  int action = -1;
  if (errorRecord.erfOper == FDIERROR_USER_ABORT) {
    OnErrorNotify(*this, kUncabErrUserAbort, 0, "User abort", action);
  } else {
    OnErrorNotify(*this, kUncabErrExtraction, errorRecord.erfType,
                  CabinetExtractionErrorText(errorRecord.erfOper), action);
  }
}

}  // namespace ziv
