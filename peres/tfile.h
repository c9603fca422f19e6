// The small file class of the resource updater: a file opened by creation
// disposition, access and sharing indices, with exact reads and writes that raise
// EFileError carrying the system's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error.h"

namespace ziv {

class EFileError : public Error {
 public:
  EFileError(int code, const std::string& message) : Error(message), code_(code) {}
  int Code() const { return code_; }

  // The system's text for the code, trailing blanks, control characters and full
  // stops removed; "File I/O error <code>" when the system has no text.
  static EFileError FromCode(int code);

 private:
  int code_;
};

class TFile {
 public:
  // Codes raised for an exact read that met the end of the file and for a write
  // that the system accepted only partly.
  static constexpr int kEndOfFile = 38;
  static constexpr int kWriteFault = 29;

  // Creation disposition index: 0 create always, 1 create new, 2 open existing,
  // 3 open always, 4 truncate existing.
  // Access index: 0 read, 1 write, 2 read and write.
  // Sharing index: 0 none, 1 read, 2 write, 3 read and write. POSIX has no
  // mandatory share modes and advisory locks bind only processes that ask for
  // them, so the index is checked and otherwise has no effect.
  TFile(const std::string& path, int creation, int access, int sharing);
  // Wraps a descriptor opened elsewhere; it is closed only when owned.
  TFile(int handle, bool ownsHandle);
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  int Handle() const { return handle_; }
  int64_t Position() const;
  int64_t Size() const;
  void Seek(int64_t position);
  // Reads up to count bytes; returns how many arrived (0 at the end of the file).
  size_t Read(void* buffer, size_t count);
  void ReadExact(void* buffer, size_t count);
  void WriteExact(const void* buffer, size_t count);
  void Close();

 private:
  int handle_ = -1;
  bool ownsHandle_ = false;
};

}  // namespace ziv
