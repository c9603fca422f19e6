// POSIX implementation of the plain file descriptors.
#include "platform/raw_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ziv::rawfile {

namespace {

// Maps a creation mode to open flags; kOpenExisting and kTruncateExisting carry no O_CREAT, so
// open fails with ENOENT when the file is missing.
int CreationFlags(Creation creation) {
  switch (creation) {
    case Creation::kCreateAlways:
      return O_CREAT | O_TRUNC;
    case Creation::kCreateNew:
      return O_CREAT | O_EXCL;
    case Creation::kOpenExisting:
      return 0;
    case Creation::kOpenAlways:
      return O_CREAT;
    case Creation::kTruncateExisting:
      return O_TRUNC;
  }
  // Reached only for a value outside the enumeration, which then opens an existing file without
  // creating or truncating it.
  return 0;
}

int AccessFlags(Access access) {
  switch (access) {
    case Access::kRead:
      return O_RDONLY;
    case Access::kWrite:
      return O_WRONLY;
    case Access::kReadWrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

}  // namespace

Result Open(const std::string& path, Creation creation, Access access) {
  // O_CLOEXEC keeps the descriptor out of any program this process later starts.
  int flags = CreationFlags(creation) | AccessFlags(access) | O_CLOEXEC;
  // Truncating a file opened for reading only is unspecified on POSIX; the
  // Windows call refuses it, so do the same.
  if ((flags & O_TRUNC) && access == Access::kRead) return {-1, EACCES};
  int fd;
  do {
    // The mode 0666 only matters when the call creates the file, and the process umask narrows it.
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {-1, errno};
  return {fd, 0};
}

void Close(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

namespace {

// Reads or writes until count bytes are done, the call answers 0 (end of file) or it
// fails; an interrupted call is repeated.
template <typename Byte, typename Transfer>
Result TransferAll(Byte* bytes, size_t count, Transfer transfer) {
  // done counts the bytes already moved, so a short transfer resumes at the right offset; for
  // example, with 10 bytes asked and 4 then 6 moved, value is 10.
  size_t done = 0;
  while (done < count) {
    const ssize_t n = transfer(bytes + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // On failure, value still reports the bytes moved before it, so a caller can tell how far a
      // write got.
      return {static_cast<int64_t>(done), errno};
    }
    // A zero answer ends the loop early; Read then returns fewer bytes than asked with error 0,
    // which is how end of file shows.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return {static_cast<int64_t>(done), 0};
}

}  // namespace

Result Read(int descriptor, void* buffer, size_t count) {
  return TransferAll(
      static_cast<unsigned char*>(buffer), count,
      [descriptor](unsigned char* at, size_t n) { return ::read(descriptor, at, n); });
}

Result Write(int descriptor, const void* buffer, size_t count) {
  return TransferAll(
      static_cast<const unsigned char*>(buffer), count,
      [descriptor](const unsigned char* at, size_t n) { return ::write(descriptor, at, n); });
}

Result Seek(int descriptor, int64_t position) {
  off_t at = ::lseek(descriptor, static_cast<off_t>(position), SEEK_SET);
  if (at < 0) return {-1, errno};
  return {static_cast<int64_t>(at), 0};
}

Result Position(int descriptor) {
  off_t at = ::lseek(descriptor, 0, SEEK_CUR);
  if (at < 0) return {-1, errno};
  return {static_cast<int64_t>(at), 0};
}

Result Size(int descriptor) {
  struct stat st {};
  if (::fstat(descriptor, &st) != 0) return {-1, errno};
  return {static_cast<int64_t>(st.st_size), 0};
}

Result GetLastWriteTime(int descriptor, FileTime& time) {
  struct stat st {};
  if (::fstat(descriptor, &st) != 0) return {-1, errno};
  time.seconds = st.st_mtim.tv_sec;
  time.nanoseconds = st.st_mtim.tv_nsec;
  return {0, 0};
}

Result SetLastWriteTime(int descriptor, const FileTime& time) {
  struct timespec times[2];
  // UTIME_OMIT leaves the access time untouched, so only the last-write time changes; tv_sec is
  // ignored while it is set.
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  if (::futimens(descriptor, times) != 0) return {-1, errno};
  return {0, 0};
}

int CopyPermissions(const std::string& path, int descriptor) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file-type bits
  // that st_mode also holds.
  if (::fchmod(descriptor, st.st_mode & 07777) != 0) return errno;
  return 0;
}

std::string ErrorText(int code) {
  char buffer[256] = {0};
  // The GNU variant may return a static string instead of filling the buffer.
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  if (text == nullptr) return {};
  std::string result(text);
  // Text of this form is the library's placeholder for a code it does not know, so it counts as no
  // text.
  if (result.rfind("Unknown error", 0) == 0) return {};
  return result;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// unlink removes files and links but not folders, for which it fails with an error code.
int Remove(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int Rename(const std::string& from, const std::string& to) {
  // rename replaces an existing target in one step when both lie on one file system; across file
  // systems it fails with EXDEV.
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace ziv::rawfile
