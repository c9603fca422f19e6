/*
 * Holds one process-wide IoState behind the file callbacks the cabinet library uses for every byte
 * it reads or writes. Callers configure it first (names, keys, start offset, temporary folder),
 * then the library calls Open, Read, Write, Seek and Close. Open decides per handle whether data
 * is scrambled and whether positions are shifted, and the other calls consult those two handle
 * sets. Scrambling is keyed by file position, so chunk sizes and seeks do not change the bytes
 * produced.
 */
#include "archive/cabinet_io.h"

#include <set>
#include <vector>

#include "platform/paths.h"
#include "platform/raw_file.h"

namespace ziv::cabio {
namespace {

struct IoState {
  std::string tempFolder;
  std::string previousName;
  std::string currentName;
  std::string readKey;
  std::string writeKey;
  uint32_t startOffset = 0;
  // Handles opened on the current or previous cabinet name; only their data passes through
  // Scramble.
  std::set<INT_PTR> scrambled;
  // Handles whose positions are reported relative to startOffset; Seek shifts only these.
  std::set<INT_PTR> offsetHandles;
};

IoState& State() {
  // A function-local static, created on first use and shared by every caller in the process.
  static IoState state;
  return state;
}

bool IsScrambled(INT_PTR handle) { return State().scrambled.count(handle) != 0; }

}  // namespace

void SetTempFolder(const std::string& folder) { State().tempFolder = folder; }
const std::string& TempFolder() { return State().tempFolder; }

void SetCabinetNames(const std::string& previous, const std::string& current) {
  State().previousName = previous;
  State().currentName = current;
}

const std::string& CurrentCabinetName() { return State().currentName; }

void SetKeys(const std::string& readKey, const std::string& writeKey) {
  State().readKey = readKey;
  State().writeKey = writeKey;
}

void SetStartOffset(uint32_t offset) { State().startOffset = offset; }
uint32_t StartOffset() { return State().startOffset; }
void AddToOffsetSet(INT_PTR handle) { State().offsetHandles.insert(handle); }

void Reset() { State() = IoState{}; }

void Scramble(uint8_t* bytes, size_t count, const std::string& key, size_t keyIndex) {
  if (key.empty()) return;
  const size_t length = key.size();
  // The key index wraps, so keyIndex 10 with a 4-character key starts at key[2].
  size_t k = keyIndex % length;
  for (size_t i = 0; i < count; ++i) {
    bytes[i] ^= static_cast<uint8_t>(~static_cast<uint8_t>(key[k]));
    if (++k == length) k = 0;
  }
}

INT_PTR Open(const std::string& path, int flags, int& error) {
  IoState& state = State();
  const bool create = (flags & CAB_O_CREAT) != 0;
  // Only a folder to be read stands for the special handle: creating one fails below.
  if (!create && DirectoryExists(path)) return kFolderHandle;
  const rawfile::Result opened =
      create ? rawfile::Open(path, rawfile::Creation::kCreateNew, rawfile::Access::kReadWrite)
             : rawfile::Open(path, rawfile::Creation::kOpenExisting, rawfile::Access::kRead);
  if (opened.error != 0) {
    error = opened.error;
    return -1;
  }
  const INT_PTR handle = static_cast<INT_PTR>(opened.value);
  // A descriptor number can come back after a close elsewhere: start it clean.
  state.scrambled.erase(handle);
  state.offsetHandles.erase(handle);
  if (path == state.currentName || path == state.previousName) {
    state.scrambled.insert(handle);
    // Only handles opened for reading get the offset; a created cabinet is written from its true
    // start.
    if (state.startOffset != 0 && !create) {
      state.offsetHandles.insert(handle);
      int ignored = 0;
      // The handle is put into offsetHandles first, so this origin-0 seek lands on absolute
      // startOffset, which the handle then sees as position 0.
      Seek(handle, 0, 0, ignored);
    }
  }
  return handle;
}

UINT Read(INT_PTR handle, void* buffer, UINT count, int& error) {
  if (handle == kFolderHandle) return 0;
  const IoState& state = State();
  const bool unscramble = !state.readKey.empty() && IsScrambled(handle);
  long position = 0;
  if (unscramble) {
    // The position is taken before reading so the key index matches where the bytes lie, whatever
    // the chunk sizes.
    position = Seek(handle, 0, 1, error);
    if (position < 0) return static_cast<UINT>(-1);
  }
  const rawfile::Result got = rawfile::Read(static_cast<int>(handle), buffer, count);
  if (got.error != 0) {
    error = got.error;
    return static_cast<UINT>(-1);
  }
  if (unscramble) {
    Scramble(static_cast<uint8_t*>(buffer), static_cast<size_t>(got.value), state.readKey,
             static_cast<size_t>(position) % state.readKey.size());
  }
  return static_cast<UINT>(got.value);
}

UINT Write(INT_PTR handle, const void* buffer, UINT count, int& error) {
  if (handle == kFolderHandle) return 0;
  const IoState& state = State();
  const void* data = buffer;
  std::vector<uint8_t> scrambled;
  if (!state.writeKey.empty() && IsScrambled(handle)) {
    const long position = Seek(handle, 0, 1, error);
    if (position < 0) return static_cast<UINT>(-1);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // The caller's buffer is const, so the scrambled bytes go into a copy.
    scrambled.assign(bytes, bytes + count);
    Scramble(scrambled.data(), scrambled.size(), state.writeKey,
             static_cast<size_t>(position) % state.writeKey.size());
    data = scrambled.data();
  }
  const rawfile::Result put = rawfile::Write(static_cast<int>(handle), data, count);
  if (put.error != 0) {
    error = put.error;
    return static_cast<UINT>(-1);
  }
  return static_cast<UINT>(put.value);
}

int Close(INT_PTR handle, int& error) {
  if (handle == kFolderHandle) return 0;
  IoState& state = State();
  // Both sets forget the handle before it is closed, so a descriptor number reused later starts
  // unmarked.
  state.scrambled.erase(handle);
  state.offsetHandles.erase(handle);
  if (handle < 0) {
    error = 9;  // EBADF
    return -1;
  }
  rawfile::Close(static_cast<int>(handle));
  return 0;
}

long Seek(INT_PTR handle, long distance, int origin, int& error) {
  if (handle == kFolderHandle) return 0;
  const IoState& state = State();
  // For a shifted handle, origin 0 counts from startOffset and the result has startOffset
  // subtracted; origins 1 and 2 start from the absolute position or size.
  const bool shifted = state.startOffset != 0 && state.offsetHandles.count(handle) != 0;
  const int fd = static_cast<int>(handle);
  int64_t base = 0;
  switch (origin) {
    case 0:
      base = shifted ? state.startOffset : 0;
      break;
    case 1: {
      const rawfile::Result here = rawfile::Position(fd);
      if (here.error != 0) {
        error = here.error;
        return -1;
      }
      base = here.value;
      break;
    }
    case 2: {
      const rawfile::Result size = rawfile::Size(fd);
      if (size.error != 0) {
        error = size.error;
        return -1;
      }
      base = size.value;
      break;
    }
    default:
      error = 22;  // EINVAL
      return -1;
  }
  // Example: with startOffset 100, Seek(shifted, 20, 0) moves to absolute 120 and returns 20.
  const int64_t target = base + distance;
  // A target before the file's start is refused without moving.
  if (target < 0) {
    error = 22;  // EINVAL
    return -1;
  }
  const rawfile::Result moved = rawfile::Seek(fd, target);
  if (moved.error != 0) {
    error = moved.error;
    return -1;
  }
  int64_t position = moved.value;
  if (shifted) position -= state.startOffset;
  return static_cast<long>(position);
}

int Delete(const std::string& path, int& error) {
  const int result = rawfile::Remove(path);
  if (result != 0) {
    error = result;
    return -1;
  }
  return 0;
}

}  // namespace ziv::cabio
