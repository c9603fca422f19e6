// Files the build assembles from parts: written in pieces and streamed from other
// files, so that a large part is never held in memory as a whole.
#pragma once

#include <string>
#include <string_view>

namespace ziv {

class OutputFile {
 public:
  // Creates the file, replacing one; raises ziv::Error naming it when it cannot.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(std::string_view bytes);
  // Appends the whole content of the file at source, in chunks; raises ziv::Error
  // naming source when it cannot be opened or read.
  void AppendFile(const std::string& source);
  // Raises ziv::Error when the last writes could not be completed.
  void Close();

 private:
  std::string path_;
  int fd_ = -1;
};

// The whole content of a regular file; raises ziv::Error naming it when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace ziv
