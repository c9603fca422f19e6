// Plain file descriptors for the file class of the resource updater: open with a
// creation disposition, read, write, seek, last-write time, rename and delete.
// Every call reports the system's error code instead of throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ziv::rawfile {

enum class Creation { kCreateAlways, kCreateNew, kOpenExisting, kOpenAlways, kTruncateExisting };
enum class Access { kRead, kWrite, kReadWrite };

// value is the descriptor, byte count or position; error is 0 or the system's code.
struct Result {
  int64_t value = 0;
  int error = 0;
};

// A last-write time with nanoseconds, as the file system keeps it.
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
};

Result Open(const std::string& path, Creation creation, Access access);
void Close(int descriptor);
// Reads until count bytes arrived or the file ended; value is the count read.
Result Read(int descriptor, void* buffer, size_t count);
// Writes until count bytes went out or the system refused; value is the count written.
Result Write(int descriptor, const void* buffer, size_t count);
Result Seek(int descriptor, int64_t position);
Result Position(int descriptor);
Result Size(int descriptor);
Result GetLastWriteTime(int descriptor, FileTime& time);
Result SetLastWriteTime(int descriptor, const FileTime& time);

// Gives the open file the permission bits of the file at path; 0 or the error code.
int CopyPermissions(const std::string& path, int descriptor);

// The system's text for an error code; empty when the system has none.
std::string ErrorText(int code);

bool Exists(const std::string& path);
// 0 or the system's error code.
int Remove(const std::string& path);
int Rename(const std::string& from, const std::string& to);

}  // namespace ziv::rawfile
