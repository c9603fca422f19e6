/*
 * Implements libmspack's system callbacks on top of the caller's FDI file callbacks. Each
 * mspack_file handed to libmspack is the first member of a BridgeFile, and the mspack_system is
 * the first member of an MspackBridge, so both are cast back to reach the callbacks. A file opened
 * for reading whose current position the caller's seek can report gets a 64 KiB read buffer. For
 * such a file, Read, Seek and Tell work on the position bufferStart + used rather than on the
 * handle's own position. A filename pointer equal to outputToken yields the caller's output
 * handle, which Close then leaves open.
 */
#include "libs/cabinet/mspack_bridge.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

namespace ziv::cab {
namespace {

// Reads of a cabinet come in small pieces (block headers, names): they are served from
// a buffer filled in large reads through the caller's callbacks.
constexpr size_t kReadBuffer = 64 * 1024;

// base must stay the first member: libmspack only ever holds &base, and every callback turns it
// back into the BridgeFile by a cast.
struct BridgeFile {
  mspack_file base{};
  const FdiCallbacks* callbacks = nullptr;
  INT_PTR handle = -1;
  bool lent = false;  // the caller's output handle: the caller closes it
  bool buffered = false;
  std::vector<uint8_t> buffer;
  long bufferStart = 0;  // position of buffer[0]; the handle stands at its end
  size_t used = 0;       // bytes of the buffer already read
};

// The position libmspack sees. For example, with bufferStart 1000 and 30 bytes used it is 1030,
// while the handle itself stands at 1000 + buffer.size().
long Position(const BridgeFile& file) { return file.bufferStart + static_cast<long>(file.used); }

BridgeFile* AsFile(mspack_file* file) { return reinterpret_cast<BridgeFile*>(file); }

mspack_file* Open(mspack_system* self, const char* filename, int mode) {
  auto* bridge = reinterpret_cast<MspackBridge*>(self);
  auto* file = new (std::nothrow) BridgeFile;
  if (file == nullptr) return nullptr;
  file->callbacks = &bridge->callbacks;
  // Pointers are compared, not strings: only the exact pointer stored in outputToken is taken as
  // the output, and another string with the same text opens a new file.
  if (filename != nullptr && filename == bridge->outputToken) {
    file->handle = bridge->outputHandle;
    file->lent = true;
    return &file->base;
  }
  int flags = CAB_O_BINARY;
  switch (mode) {
    case MSPACK_SYS_OPEN_READ:
      flags |= CAB_O_RDONLY;
      break;
    case MSPACK_SYS_OPEN_WRITE:
      flags |= CAB_O_WRONLY | CAB_O_CREAT | CAB_O_TRUNC;
      break;
    case MSPACK_SYS_OPEN_UPDATE:
      flags |= CAB_O_RDWR;
      break;
    // Any other mode opens for reading and writing, creating the file when absent.
    default:
      flags |= CAB_O_RDWR | CAB_O_CREAT;
      break;
  }
  // A null filename is passed to the caller's open as an empty path.
  std::string path = filename != nullptr ? filename : "";
  file->handle = bridge->callbacks.open(path.data(), flags, CAB_S_IREAD | CAB_S_IWRITE);
  if (file->handle == -1) {
    delete file;
    return nullptr;
  }
  if (mode == MSPACK_SYS_OPEN_READ) {
    // Origin 1 asks for the current position. If that seek fails, the file stays unbuffered and
    // every Read goes straight to the callback.
    const long at = bridge->callbacks.seek(file->handle, 0, 1);
    if (at >= 0) {
      file->buffered = true;
      file->bufferStart = at;
    }
  }
  return &file->base;
}

void Close(mspack_file* base) {
  BridgeFile* file = AsFile(base);
  if (file == nullptr) return;
  if (!file->lent) file->callbacks->close(file->handle);
  delete file;
}

int Read(mspack_file* base, void* buffer, int bytes) {
  BridgeFile* file = AsFile(base);
  if (file == nullptr || bytes < 0) return -1;
  if (bytes == 0) return 0;
  if (!file->buffered) {
    const UINT got = file->callbacks->read(file->handle, buffer, static_cast<UINT>(bytes));
    // A count of -1 or one larger than was asked is treated as a failure.
    if (got == static_cast<UINT>(-1) || got > static_cast<UINT>(bytes)) return -1;
    return static_cast<int>(got);
  }
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < static_cast<size_t>(bytes)) {
    if (file->used == file->buffer.size()) {
      // Refilling moves bufferStart to the current position: with bufferStart 0 and all 65536
      // bytes used, the next fill starts at 65536. A read of 0 bytes ends the loop, and a short
      // count is returned at end of file.
      file->bufferStart = Position(*file);
      file->buffer.resize(kReadBuffer);
      file->used = 0;
      const UINT got = file->callbacks->read(file->handle, file->buffer.data(), kReadBuffer);
      if (got == static_cast<UINT>(-1) || got > kReadBuffer) {
        // On a read error the buffer is dropped but bufferStart has already advanced, so the
        // position stays where the consumed data ended.
        file->buffer.clear();
        return -1;
      }
      file->buffer.resize(got);
      if (got == 0) break;
    }
    const size_t take =
        std::min(static_cast<size_t>(bytes) - done, file->buffer.size() - file->used);
    std::memcpy(out + done, file->buffer.data() + file->used, take);
    file->used += take;
    done += take;
  }
  return static_cast<int>(done);
}

int Write(mspack_file* base, void* buffer, int bytes) {
  BridgeFile* file = AsFile(base);
  if (file == nullptr || bytes < 0) return -1;
  if (bytes == 0) return 0;
  const UINT put = file->callbacks->write(file->handle, buffer, static_cast<UINT>(bytes));
  if (put != static_cast<UINT>(bytes)) return -1;
  return bytes;
}

int Seek(mspack_file* base, off_t offset, int mode) {
  BridgeFile* file = AsFile(base);
  // Offsets outside the range of long are refused because the caller's seek takes a long.
  if (file == nullptr || offset > LONG_MAX || offset < LONG_MIN) return -1;
  int origin = 0;
  switch (mode) {
    case MSPACK_SYS_SEEK_START:
      origin = 0;
      break;
    case MSPACK_SYS_SEEK_CUR:
      origin = 1;
      break;
    case MSPACK_SYS_SEEK_END:
      origin = 2;
      break;
    default:
      return -1;
  }
  if (file->buffered) {
    long target = -1;
    // Only seeks from the start or from the current position get a target. From the end, target
    // stays -1 and the handle is sought directly.
    if (origin == 0) target = static_cast<long>(offset);
    if (origin == 1) target = Position(*file) + static_cast<long>(offset);
    // Within what the buffer holds, only the buffer moves.
    if (target >= file->bufferStart &&
        target <= file->bufferStart + static_cast<long>(file->buffer.size())) {
      // A target equal to the end of the buffer is accepted; used then equals the size, and the
      // next Read refills from there. For example, with bufferStart 4096, 8192 bytes held and a
      // target of 10000, used becomes 5904.
      file->used = static_cast<size_t>(target - file->bufferStart);
      return 0;
    }
    // Outside the buffer, the handle moves to the absolute target, or else by the original offset
    // and origin. The buffer is emptied and restarts at the position the seek returns.
    const long at = target >= 0
                        ? file->callbacks->seek(file->handle, target, 0)
                        : file->callbacks->seek(file->handle, static_cast<long>(offset), origin);
    if (at == -1) return -1;
    file->buffer.clear();
    file->used = 0;
    file->bufferStart = at;
    return 0;
  }
  return file->callbacks->seek(file->handle, static_cast<long>(offset), origin) == -1 ? -1 : 0;
}

off_t Tell(mspack_file* base) {
  BridgeFile* file = AsFile(base);
  if (file == nullptr) return -1;
  // A buffered file reports its position from the buffer, because the handle has already read
  // ahead.
  if (file->buffered) return Position(*file);
  return file->callbacks->seek(file->handle, 0, 1);
}

void Message(mspack_file*, const char*, ...) {
  // Warnings about salvageable details stay quiet; failures come back as codes.
}

// libmspack frees without naming its system, so its memory cannot come from the
// caller's allocator: plain heap on both sides.
void* Alloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }

void Free(void* memory) { std::free(memory); }

// libmspack passes the source before the destination, the reverse of memmove's order; memmove also
// copes with overlapping ranges.
void Copy(void* source, void* destination, size_t bytes) {
  std::memmove(destination, source, bytes);
}

}  // namespace

// Files keep a pointer to bridge.callbacks, so the bridge must outlive every file opened through
// it. outputToken and outputHandle are left for the caller to set.
void InitMspackBridge(MspackBridge& bridge, const FdiCallbacks& callbacks) {
  bridge.callbacks = callbacks;
  bridge.system.open = &Open;
  bridge.system.close = &Close;
  bridge.system.read = &Read;
  bridge.system.write = &Write;
  bridge.system.seek = &Seek;
  bridge.system.tell = &Tell;
  bridge.system.message = &Message;
  bridge.system.alloc = &Alloc;
  bridge.system.free = &Free;
  bridge.system.copy = &Copy;
  bridge.system.null_ptr = nullptr;
}

}  // namespace ziv::cab
