/*
 * Writes output files through raw descriptors, looping over partial writes and EINTR, and streams
 * other files into them in 1 MiB chunks. AppendFile and ReadWholeFile read the same way:
 * OpenRegularForReading opens the file, ReadSome reads it, and Descriptor owns the descriptor so
 * that an error unwinding the loop still closes it. Failures become ziv::Error texts that name the
 * file.
 */
#include "platform/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/paths.h"
#include "platform/payload_files.h"

namespace ziv {

namespace {

// 1 MiB per read; one buffer of this size is allocated for each AppendFile or ReadWholeFile call.
constexpr std::size_t kChunk = 1u << 20;

// Closes the descriptor it owns when it leaves scope, so a read that throws does not leak it.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  [[nodiscard]] int Get() const { return fd_; }

 private:
  int fd_;
};

// A regular file opened for reading; a pipe or a device is refused before it can block.
int OpenRegularForReading(const std::string& path) {
  const std::string host = ToHostPath(path);
  // O_NONBLOCK stops open from waiting on a FIFO that has no writer; the type check below then
  // refuses it.
  const int fd = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw Error(FileOpenErrorText(path, errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    // A folder is reported as EISDIR and anything else that is not a regular file as EINVAL; when
    // fstat fails, info stays zeroed and gives EINVAL.
    throw Error(FileOpenErrorText(path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  }
  return fd;
}

// Reads up to count bytes; the count read, 0 at the end. Raises on a read error.
std::size_t ReadSome(int fd, char* buffer, std::size_t count, const std::string& path) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, count);
    // A count of 0 means end of file; a short positive count is returned as it is, and the caller
    // loops.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) throw Error("Cannot read file \"" + path + "\". " + std::strerror(errno));
  }
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  fd_ = ::open(ToHostPath(path_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) throw Error(FileOpenErrorText(path_, errno));
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutputFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("Cannot write file \"" + path_ + "\". " + std::strerror(errno));
    }
    // A short write leaves the rest of bytes for the next pass of the loop.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::AppendFile(const std::string& source) {
  Descriptor input(OpenRegularForReading(source));
  std::vector<char> buffer(kChunk);
  for (;;) {
    const std::size_t n = ReadSome(input.Get(), buffer.data(), buffer.size(), source);
    if (n == 0) break;
    Write(std::string_view(buffer.data(), n));
  }
}

void OutputFile::Close() {
  // fd_ is cleared before close, so the destructor cannot close it a second time, even when close
  // fails and this throws.
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Error("Cannot write file \"" + path_ + "\". " + std::strerror(errno));
}

std::string ReadWholeFile(const std::string& path) {
  Descriptor input(OpenRegularForReading(path));
  std::string content;
  std::vector<char> buffer(kChunk);
  for (;;) {
    const std::size_t n = ReadSome(input.Get(), buffer.data(), buffer.size(), path);
    if (n == 0) break;
    content.append(buffer.data(), n);
  }
  return content;
}

}  // namespace ziv
