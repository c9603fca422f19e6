/*
 * Writes an uncompressed cabinet through the cabinet library's FCI interface and supplies POSIX
 * callbacks for its file I/O. PackCabinet sets up one CCAB with both limits at CB_MAX_DISK, and
 * NextCabinet declines any further cabinet. A Context passed as the callbacks' user pointer
 * carries the work folder and a counter that TempFile uses to name scratch files. Files are added
 * in order and the cabinet is flushed, and the handle is destroyed before any failure is thrown.
 */
#include "libs/patchwiz/cabinet_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "libs/cabinet/cabinet.h"

namespace ziv::patchwiz {
namespace {

// The callbacks reach this through their last void* argument. It lives on PackCabinet's stack for
// the whole FCI session.
struct Context {
  std::string workFolder;
  int tempCount = 0;
};

// The low two bits choose the access mode, and any other mode falls back to read-only. O_CLOEXEC
// is added on every open.
int PosixFlags(int flags) {
  int out = 0;
  switch (flags & 3) {
    case CAB_O_WRONLY:
      out = O_WRONLY;
      break;
    case CAB_O_RDWR:
      out = O_RDWR;
      break;
    default:
      out = O_RDONLY;
      break;
  }
  if (flags & CAB_O_CREAT) out |= O_CREAT;
  if (flags & CAB_O_TRUNC) out |= O_TRUNC;
  if (flags & CAB_O_EXCL) out |= O_EXCL;
  return out | O_CLOEXEC;
}

// Every placement notice is ignored, and the callback returns 0.
int FilePlaced(CCAB*, char*, long, BOOL, void*) { return 0; }
void* Alloc(UINT size) { return std::malloc(size); }
void Free(void* memory) { std::free(memory); }
// New files get mode 0644, subject to the umask. On failure errno goes to *err and the negative
// descriptor is returned.
INT_PTR Open(char* path, int flags, int, int* err, void*) {
  const int fd = ::open(path, PosixFlags(flags), 0644);
  if (fd < 0) *err = errno;
  return fd;
}
UINT Read(INT_PTR fd, void* memory, UINT size, int* err, void*) {
  const ssize_t got = ::read(static_cast<int>(fd), memory, size);
  if (got < 0) {
    *err = errno;
    // The all-ones UINT is returned as the failure value, and the cause is left in *err.
    return static_cast<UINT>(-1);
  }
  return static_cast<UINT>(got);
}
UINT Write(INT_PTR fd, void* memory, UINT size, int* err, void*) {
  const char* p = static_cast<const char*>(memory);
  UINT done = 0;
  // write may store fewer bytes than asked, so the loop goes on until size bytes are done and
  // retries after EINTR.
  while (done < size) {
    const ssize_t put = ::write(static_cast<int>(fd), p + done, size - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return static_cast<UINT>(-1);
    }
    done += static_cast<UINT>(put);
  }
  return done;
}
int Close(INT_PTR fd, int* err, void*) {
  if (::close(static_cast<int>(fd)) != 0) {
    *err = errno;
    return -1;
  }
  return 0;
}
// lseek's offset is narrowed to long. A failure returns -1 with errno in *err.
long Seek(INT_PTR fd, long distance, int whence, int* err, void*) {
  const off_t at = ::lseek(static_cast<int>(fd), distance, whence);
  if (at < 0) *err = errno;
  return static_cast<long>(at);
}
int Delete(char* path, int* err, void*) {
  if (::unlink(path) != 0) {
    *err = errno;
    return -1;
  }
  return 0;
}
// Names take the form workFolder/cabtemp<n>_<pid>. Example: the third call in process 4242 with
// folder /tmp/w gives /tmp/w/cabtemp3_4242. It returns FALSE when the name and its terminator do
// not fit in size bytes.
BOOL TempFile(char* name, int size, void* pv) {
  auto* context = static_cast<Context*>(pv);
  const std::string path = context->workFolder + "/cabtemp" + std::to_string(++context->tempCount) +
                           "_" + std::to_string(::getpid());
  if (path.size() + 1 > static_cast<std::size_t>(size)) return FALSE;
  std::memcpy(name, path.c_str(), path.size() + 1);
  return TRUE;
}
// Declining a new cabinet keeps every file in the single one that PackCabinet set up.
BOOL NextCabinet(CCAB*, unsigned long, void*) { return FALSE; }
long Status(UINT, unsigned long, unsigned long, void*) { return 0; }
// Packs the modification time in DOS form. The date holds year minus 1980 in bits 9 to 15, the
// month in bits 5 to 8 and the day in bits 0 to 4, and years before 1980 are clamped. The time
// holds hours in bits 11 to 15, minutes in bits 5 to 10 and seconds halved. The archive attribute
// is reported for every file.
INT_PTR OpenInfo(char* path, USHORT* date, USHORT* time, USHORT* attributes, int* err, void*) {
  struct stat info {};
  if (::stat(path, &info) != 0) {
    *err = errno;
    return -1;
  }
  std::tm parts{};
  localtime_r(&info.st_mtime, &parts);
  const int year = parts.tm_year + 1900 < 1980 ? 1980 : parts.tm_year + 1900;
  *date = static_cast<USHORT>(((year - 1980) << 9) | ((parts.tm_mon + 1) << 5) | parts.tm_mday);
  *time = static_cast<USHORT>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
  *attributes = CAB_A_ARCH;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) *err = errno;
  return fd;
}

}  // namespace

void PackCabinet(const std::string& cabinetPath,
                 const std::vector<std::pair<std::string, std::string>>& entries,
                 const std::string& workFolder) {
  const std::filesystem::path target(cabinetPath);
  Context context{workFolder};
  CCAB cab{};
  cab.cb = CB_MAX_DISK;
  cab.cbFolderThresh = CB_MAX_DISK;
  std::random_device random;
  // The random set ID is truncated to 16 bits.
  cab.setID = static_cast<USHORT>(random());
  // The path is split into its folder, with a trailing slash, and its file name. Each is copied
  // with its terminator into CCAB's fixed arrays, and the >= test leaves room for that terminator.
  const std::string folder = target.parent_path().string() + "/";
  const std::string name = target.filename().string();
  if (folder.size() >= sizeof cab.szCabPath || name.size() >= sizeof cab.szCab) {
    throw std::runtime_error("the cabinet path " + cabinetPath + " is too long");
  }
  std::memcpy(cab.szCabPath, folder.c_str(), folder.size() + 1);
  std::memcpy(cab.szCab, name.c_str(), name.size() + 1);
  ERF erf{};
  // cab and context must stay alive until FCIDestroy, and &context is the pointer each callback
  // receives.
  HFCI fci = FCICreate(&erf, FilePlaced, Alloc, Free, Open, Read, Write, Close, Seek, Delete,
                       TempFile, &cab, &context);
  if (!fci)
    throw std::runtime_error("the cabinet writer cannot start (code " +
                             std::to_string(erf.erfOper) + ")");
  bool ok = true;
  std::string failed;
  for (const auto& [source, inCabinet] : entries) {
    // FCIAddFile takes non-const char pointers, so modifiable copies are passed.
    std::string sourceCopy = source, nameCopy = inCabinet;
    // Files are stored uncompressed (tcompTYPE_NONE). The first file that fails stops the loop and
    // is named in the error.
    if (!FCIAddFile(fci, sourceCopy.data(), nameCopy.data(), FALSE, NextCabinet, Status, OpenInfo,
                    tcompTYPE_NONE)) {
      ok = false;
      failed = source;
      break;
    }
  }
  // The flush runs only after every file was added, and a flush failure names the cabinet itself.
  if (ok && !FCIFlushCabinet(fci, FALSE, NextCabinet, Status)) {
    ok = false;
    failed = cabinetPath;
  }
  // The handle is destroyed on both paths before anything is thrown. erf still holds the failure
  // details afterward, and its erfType goes to strerror.
  FCIDestroy(fci);
  if (!ok) {
    throw std::runtime_error("the file " + failed + " cannot be packed into the cabinet (code " +
                             std::to_string(erf.erfOper) + ", " + std::strerror(erf.erfType) + ")");
  }
}

}  // namespace ziv::patchwiz
