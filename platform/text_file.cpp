#include "platform/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/error.h"
#include "platform/paths.h"

namespace ziv {

std::vector<std::string> ReadTextLines(const std::string& path) {
  const std::string host = ToHostPath(path);
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0) {
    throw Error("Cannot open file \"" + path + "\". " + std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) throw Error("Cannot open file \"" + path + "\". It is a folder");
  std::ifstream in(host, std::ios::binary);
  if (!in) throw Error("Cannot open file \"" + path + "\". " + std::strerror(errno));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error("Cannot read file \"" + path + "\"");
  if (content.find('\0') != std::string::npos) {
    throw Error("File \"" + path + "\" is not a text file");
  }

  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = content.size();
    std::size_t stop = end;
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
  if (!out) throw Error("Cannot write file \"" + path + "\"");
}

}  // namespace ziv
