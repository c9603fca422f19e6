// Bounds-checked random access to the bytes of an executable, in memory or in an
// open file, plus the little-endian helpers every reader and writer of peres/ uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ziv {

class TFile;

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Reads exactly count bytes at offset; a range past the end raises EFileError
  // with the end-of-file code, so truncated input never reads garbage.
  virtual void ReadAt(uint64_t offset, void* out, size_t count) = 0;

  std::vector<uint8_t> ReadBytes(uint64_t offset, size_t count);
  uint16_t U16(uint64_t offset);
  uint32_t U32(uint64_t offset);
  uint64_t U64(uint64_t offset);
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  void ReadAt(uint64_t offset, void* out, size_t count) override;

 private:
  std::span<const uint8_t> bytes_;
};

class FileSource : public ByteSource {
 public:
  explicit FileSource(TFile& file);
  uint64_t Size() const override { return size_; }
  void ReadAt(uint64_t offset, void* out, size_t count) override;

 private:
  TFile& file_;
  uint64_t size_;
};

// Little-endian access to a byte buffer whose bounds the caller has checked.
inline uint16_t GetU16(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t GetU32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline void PutU16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(std::span<uint8_t> b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void AppendU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void AppendU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// True when [offset, offset + count) lies inside a buffer of the given size.
inline bool InBounds(uint64_t size, uint64_t offset, uint64_t count) {
  return offset <= size && count <= size - offset;
}

}  // namespace ziv
