/*
 * Reads a regular file whole through a raw descriptor and splits it into lines, refusing content
 * with NUL bytes or with CR-only line ends. ReadRegularFile does the checked read that
 * ReadTextLines builds on. WriteTextLinesCrLf writes lines back, each ended by CR LF.
 */
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/error.h"
#include "platform/paths.h"

namespace ziv {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string OpenError(const std::string& path, std::string_view reason) {
  return "Cannot open file \"" + path + "\". " + std::string(reason);
}

// The whole file; only a regular file is ever opened, so a pipe cannot block the read and
// a device cannot feed it without end.
std::string ReadRegularFile(const std::string& path) {
  const std::string host = ToHostPath(path);
  struct stat st {};
  // stat runs first so that a folder or a special file gets its own message before any open is
  // tried.
  if (::stat(host.c_str(), &st) != 0) throw Error(OpenError(path, std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) throw Error(OpenError(path, "It is a folder"));
  if (!S_ISREG(st.st_mode)) throw Error(OpenError(path, "It is not a regular file"));
  // Non-blocking and checked again once open, in case the name changed in between.
  const int descriptor = ::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) throw Error(OpenError(path, std::strerror(errno)));
  // Closes the descriptor on every exit path, including the throws below.
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
    throw Error(OpenError(path, "It is not a regular file"));
  }
  std::string content;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      throw Error("Cannot read file \"" + path + "\". " + std::strerror(errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

}  // namespace

std::vector<std::string> ReadTextLines(const std::string& path) {
  std::string content = ReadRegularFile(path);
  // Any NUL byte at all marks the file as binary.
  if (content.find('\0') != std::string::npos) {
    throw Error("File \"" + path + "\" is not a text file");
  }
  // Editors on Linux may mark UTF-8 text; the mark is not part of the first line.
  if (content.starts_with(kUtf8ByteOrderMark)) content.erase(0, kUtf8ByteOrderMark.size());
  // Fires only when there is no LF anywhere; a file that has LFs is split on them even if it also
  // holds lone CRs.
  if (content.find('\n') == std::string::npos && content.find('\r') != std::string::npos) {
    throw Error("File \"" + path +
                "\" ends its lines with CR alone (old Macintosh style); save it with CR LF or LF "
                "line ends");
  }

  std::vector<std::string> lines;
  std::size_t start = 0;
  // Trace: "a\r\nb" gives "a" and "b"; "a\n" gives only "a", because start reaches the size and no
  // empty last line is added; an empty file gives no lines.
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = content.size();
    std::size_t stop = end;
    // Only one CR directly before the LF is dropped; any earlier CR stays in the line.
    if (stop > start && content[stop - 1] == '\r') --stop;
    lines.emplace_back(content, start, stop - start);
    start = last ? content.size() : end + 1;
  }
  return lines;
}

void WriteTextLinesCrLf(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(ToHostPath(path), std::ios::binary | std::ios::trunc);
  if (!out) throw Error("Cannot create file \"" + path + "\". " + std::strerror(errno));
  for (const auto& line : lines) out << line << "\r\n";
  out.flush();
  // The explicit flush pushes buffered data out so that a write failure shows in the stream state
  // checked here.
  if (!out) throw Error("Cannot write file \"" + path + "\"");
}

}  // namespace ziv
