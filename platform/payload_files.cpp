#include "platform/payload_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/error.h"
#include "platform/paths.h"

namespace ziv {

namespace {

// Large enough that a small file goes in one call, small enough that cancelling a
// large file is noticed quickly.
constexpr std::size_t kCopyChunk = 8u << 20;
constexpr std::size_t kFallbackBuffer = 256u << 10;
// Most payload files are this small: one read and one write copy them with fewer calls
// than the kernel copy needs.
constexpr std::uint64_t kSmallFile = 64u << 10;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool Valid() const { return fd_ >= 0; }
  // Closing reports delayed write errors (for example a full disk on a network share).
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

int OpenWithRetry(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes every byte of the buffer; 0 or the system's error code.
int WriteAll(int fd, const char* data, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, data, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    count -= static_cast<std::size_t>(written);
  }
  return 0;
}

struct StreamResult {
  bool sourceFailed = false;
  int errorCode = 0;
  bool cancelled = false;
};

StreamResult CopyByReadWrite(int from, off_t offset, int to,
                             const std::function<bool()>& cancelled) {
  std::unique_ptr<char[]> buffer(new char[kFallbackBuffer]);
  std::size_t sinceCheck = 0;
  for (;;) {
    const ssize_t got = ::pread(from, buffer.get(), kFallbackBuffer, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return {true, errno, false};
    }
    if (got == 0) return {};
    if (const int error = WriteAll(to, buffer.get(), static_cast<std::size_t>(got))) {
      return {false, error, false};
    }
    offset += got;
    sinceCheck += static_cast<std::size_t>(got);
    if (sinceCheck >= kCopyChunk && cancelled) {
      sinceCheck = 0;
      if (cancelled()) return {false, 0, true};
    }
  }
}

// copy_file_range lets the kernel move the bytes (and share extents where the file
// system can); where it is not available the read/write loop takes over. The source
// offset is explicit, so whatever read the source before does not matter.
StreamResult CopyStream(int from, int to, const std::function<bool()>& cancelled) {
  off_t offset = 0;
  for (;;) {
    const ssize_t copied = ::copy_file_range(from, &offset, to, nullptr, kCopyChunk, 0);
    if (copied < 0) {
      if (errno == EINTR) continue;
      if (offset == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                          errno == EOPNOTSUPP || errno == EPERM)) {
        return CopyByReadWrite(from, 0, to, cancelled);
      }
      // The call does not say which side failed; a read of the source tells.
      const int error = errno;
      char probe;
      const bool sourceFailed = ::pread(from, &probe, 1, offset) < 0;
      return {sourceFailed, sourceFailed ? errno : error, false};
    }
    if (copied == 0) return {};
    // Only a full chunk can have more behind it; small files never ask.
    if (static_cast<std::size_t>(copied) == kCopyChunk && cancelled && cancelled()) {
      return {false, 0, true};
    }
  }
}

}  // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder) {
  std::vector<FolderEntry> entries;
  const std::string host = WithTrailingSeparator(ToHostPath(folder));
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(host.c_str()), ::closedir);
  if (!dir) {
    if (errno == ENOENT || errno == ENOTDIR) return entries;
    throw Error(FolderReadErrorText(folder, errno));
  }
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) throw Error(FolderReadErrorText(folder, errno));
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool isFolder;
    if (entry->d_type == DT_REG) {
      isFolder = false;
    } else if (entry->d_type == DT_DIR) {
      isFolder = true;
    } else {
      // Links and file systems that do not report the type: ask what the name leads to.
      // Whatever is not a folder is listed as a file, so that a dangling link, a pipe or a
      // device that a pattern names fails the build by name instead of going missing.
      struct stat st {};
      isFolder = ::fstatat(::dirfd(dir.get()), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entries.push_back({std::string(name), isFolder});
  }
  return entries;
}

std::string FolderReadErrorText(const std::string& folder, int errorCode) {
  return "Cannot read folder \"" + folder + "\". " + std::strerror(errorCode);
}

bool GetFolderIdentity(const std::string& folder, FolderIdentity& identity) {
  struct stat st {};
  if (::stat(ToHostPath(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

std::string FileOpenErrorText(const std::string& path, int errorCode) {
  return "Cannot open file \"" + path + "\". " + std::strerror(errorCode);
}

std::string FileWriteErrorText(const std::string& path, int errorCode) {
  return "Cannot write \"" + path + "\". " + std::strerror(errorCode);
}

std::uint64_t FileSizeOf(const std::string& path) { return PayloadSource(path).Size(); }

namespace {

// What a name in a source folder is when it is neither a file nor a folder; empty for
// those two and for names that lead nowhere.
std::string_view SpecialKindOf(const std::string& path) {
  struct stat st {};
  if (::stat(ToHostPath(path).c_str(), &st) != 0) return {};
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  return {};
}

}  // namespace

std::string NotAFileText(const std::string& path, std::string_view kind) {
  return "Cannot install \"" + path + "\": it is " + std::string(kind) + ", not a file";
}

PayloadSource::PayloadSource(const std::string& path) : path_(path) {
  // Named before anything opens it: opening a pipe or a device may wait or act.
  const std::string_view special = SpecialKindOf(path);
  if (!special.empty()) throw Error(NotAFileText(path, special));
  const int error = Open();
  if (error != 0) throw Error(FileOpenErrorText(path, error));
}

PayloadSource::PayloadSource(const std::string& path, int& error) : path_(path) { error = Open(); }

int PayloadSource::Open() {
  if (!SpecialKindOf(path_).empty()) return EINVAL;
  // Non-blocking, so a name that turns into a pipe after the check cannot stall the build.
  descriptor_ = OpenWithRetry(ToHostPath(path_).c_str(), O_RDONLY | O_NONBLOCK);
  if (descriptor_ < 0) return errno;
  struct stat st {};
  int error = 0;
  if (::fstat(descriptor_, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  }
  if (error != 0) {
    ::close(descriptor_);
    descriptor_ = -1;
    return error;
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  accessSeconds_ = st.st_atim.tv_sec;
  accessNanoseconds_ = st.st_atim.tv_nsec;
  modifySeconds_ = st.st_mtim.tv_sec;
  modifyNanoseconds_ = st.st_mtim.tv_nsec;
  device_ = static_cast<std::uint64_t>(st.st_dev);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  return 0;
}

PayloadSource::~PayloadSource() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

const std::string* PayloadSource::SmallContent() const {
  if (!contentRead_) {
    contentRead_ = true;
    if (size_ <= kSmallFile) {
      // One byte more than expected tells a file that grew since it was opened.
      content_.resize(static_cast<std::size_t>(size_) + 1);
      ssize_t got;
      do {
        got = ::pread(descriptor_, content_.data(), content_.size(), 0);
      } while (got < 0 && errno == EINTR);
      contentWhole_ = got == static_cast<ssize_t>(size_);
      if (contentWhole_) {
        content_.resize(static_cast<std::size_t>(size_));
      } else {
        std::string().swap(content_);
      }
    }
  }
  return contentWhole_ ? &content_ : nullptr;
}

bool PayloadSource::StartsWith(std::string_view bytes) const {
  if (const std::string* content = SmallContent())
    return std::string_view(*content).starts_with(bytes);
  std::string head(bytes.size(), '\0');
  ssize_t got;
  do {
    got = ::pread(descriptor_, head.data(), head.size(), 0);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(bytes.size()) && head == bytes;
}

CopyOutcome PayloadSource::CopyTo(const std::string& target,
                                  const std::function<bool()>& cancelled) const {
  using Status = CopyOutcome::Status;
  const std::string hostTarget = ToHostPath(target);

  // A new file cannot be the source; only an existing target needs the identity check,
  // because truncating it would destroy a source that is the very same file.
  Descriptor to(OpenWithRetry(hostTarget.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666));
  if (!to.Valid() && errno == EEXIST) {
    struct stat targetStat {};
    if (::stat(hostTarget.c_str(), &targetStat) == 0 &&
        static_cast<std::uint64_t>(targetStat.st_dev) == device_ &&
        static_cast<std::uint64_t>(targetStat.st_ino) == inode_) {
      return {};
    }
    to.Reset(OpenWithRetry(hostTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
  }
  const int targetFlags = O_WRONLY | O_CREAT | O_TRUNC;
  if (!to.Valid() && errno == EACCES) {
    // A read-only copy left by an earlier run is replaced, as a copy over it should.
    ::unlink(hostTarget.c_str());
    to.Reset(OpenWithRetry(hostTarget.c_str(), targetFlags, 0666));
  }
  if (!to.Valid()) return {Status::kTargetFailed, errno};

  const auto discardTarget = [&] {
    to.Close();
    ::unlink(hostTarget.c_str());
  };

  StreamResult streamed;
  if (const std::string* content = SmallContent()) {
    streamed.errorCode = WriteAll(to.Get(), content->data(), content->size());
  } else {
    streamed = CopyStream(descriptor_, to.Get(), cancelled);
  }
  if (streamed.cancelled) {
    discardTarget();
    return {Status::kCancelled, 0};
  }
  if (streamed.errorCode != 0) {
    discardTarget();
    return {streamed.sourceFailed ? Status::kSourceUnreadable : Status::kTargetFailed,
            streamed.errorCode};
  }

  const struct timespec times[2] = {
      {static_cast<time_t>(accessSeconds_), static_cast<long>(accessNanoseconds_)},
      {static_cast<time_t>(modifySeconds_), static_cast<long>(modifyNanoseconds_)}};
  if (::futimens(to.Get(), times) != 0) {
    const int error = errno;
    discardTarget();
    return {Status::kTargetFailed, error};
  }
  if (const int error = to.Close()) {
    ::unlink(hostTarget.c_str());
    return {Status::kTargetFailed, error};
  }
  return {};
}

CopyOutcome CopyFileStreaming(const std::string& source, const std::string& target,
                              const std::function<bool()>& cancelled) {
  int error = 0;
  const PayloadSource from(source, error);
  if (error != 0) return {CopyOutcome::Status::kSourceUnreadable, error};
  return from.CopyTo(target, cancelled);
}

}  // namespace ziv
