// Windows-style file attributes, symbolic-link checks and unique temporary files on
// POSIX: read-only stands for a file without write permission, the directory bit for
// a folder, the archive bit for a regular file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ziv {

inline constexpr uint16_t kAttributeReadOnly = 0x01;
inline constexpr uint16_t kAttributeHidden = 0x02;
inline constexpr uint16_t kAttributeSystem = 0x04;
inline constexpr uint16_t kAttributeDirectory = 0x10;
inline constexpr uint16_t kAttributeArchive = 0x20;

// Empty when the path cannot be reached.
std::optional<uint16_t> GetFileAttributes(const std::string& path);
// Only the read-only bit has a meaning here; 0 or the system's error code.
int SetFileAttributes(const std::string& path, uint16_t attributes);

// True when the path itself (not what it leads to) is a symbolic link.
bool IsSymbolicLink(const std::string& path);

// What a path names itself, in one look: nothing, a symbolic link, or anything else.
enum class EntryKind { kMissing, kLink, kOther };
EntryKind GetEntryKind(const std::string& path);

// Creates a new empty file with a unique name that starts with prefix in folder (which
// ends in a separator); its path, or empty with error set.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, int& error);

}  // namespace ziv
