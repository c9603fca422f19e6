/*
 * Implements the bounds-checked reads. Each source checks the range against its size and raises an
 * end-of-file EFileError. The shared helpers build on ReadAt and decode little-endian values.
 */
#include "peres/byte_source.h"

#include <cstring>

#include "peres/tfile.h"

namespace ziv {

std::vector<uint8_t> ByteSource::ReadBytes(uint64_t offset, size_t count) {
  // Check before allocating, so an absurd size from a damaged header fails
  // cleanly instead of asking for gigabytes.
  if (!InBounds(Size(), offset, count)) throw EFileError::FromCode(TFile::kEndOfFile);
  std::vector<uint8_t> bytes(count);
  if (count != 0) ReadAt(offset, bytes.data(), count);
  return bytes;
}

uint16_t ByteSource::U16(uint64_t offset) {
  uint8_t b[2];
  ReadAt(offset, b, 2);
  return GetU16(b, 0);
}

uint32_t ByteSource::U32(uint64_t offset) {
  uint8_t b[4];
  ReadAt(offset, b, 4);
  return GetU32(b, 0);
}

uint64_t ByteSource::U64(uint64_t offset) {
  uint8_t b[8];
  ReadAt(offset, b, 8);
  // Bytes 0 to 3 form the low word and bytes 4 to 7 the high word.
  return static_cast<uint64_t>(GetU32(b, 0)) | (static_cast<uint64_t>(GetU32(b, 4)) << 32);
}

void MemorySource::ReadAt(uint64_t offset, void* out, size_t count) {
  if (!InBounds(bytes_.size(), offset, count)) throw EFileError::FromCode(TFile::kEndOfFile);
  if (count != 0) std::memcpy(out, bytes_.data() + offset, count);
}

// The size is taken once here; later reads check against this value, not the file's current
// length.
FileSource::FileSource(TFile& file) : file_(file), size_(static_cast<uint64_t>(file.Size())) {}

void FileSource::ReadAt(uint64_t offset, void* out, size_t count) {
  if (!InBounds(size_, offset, count)) throw EFileError::FromCode(TFile::kEndOfFile);
  // Each read seeks first, so reads can come in any order without tracking the file position.
  file_.Seek(static_cast<int64_t>(offset));
  file_.ReadExact(out, count);
}

}  // namespace ziv
