// The Microsoft cabinet layout: record sizes, flags, folder indices of split files,
// the data-block checksum and little-endian field access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ziv::cab {

inline constexpr uint32_t kSignature = 0x4643534D;  // "MSCF"
inline constexpr size_t kHeaderSize = 36;
inline constexpr size_t kHeaderReserveFieldsSize = 4;
inline constexpr size_t kFolderSize = 8;
inline constexpr size_t kFileSize = 16;
inline constexpr size_t kDataSize = 8;
inline constexpr uint8_t kVersionMinor = 3;
inline constexpr uint8_t kVersionMajor = 1;

inline constexpr uint16_t kFlagPrevCabinet = 0x0001;
inline constexpr uint16_t kFlagNextCabinet = 0x0002;
inline constexpr uint16_t kFlagReservePresent = 0x0004;

inline constexpr uint16_t kFolderContinuedFromPrev = 0xFFFD;
inline constexpr uint16_t kFolderContinuedToNext = 0xFFFE;
inline constexpr uint16_t kFolderContinuedPrevAndNext = 0xFFFF;

inline constexpr uint32_t kBlockSize = 32768;
// A compressed block may grow this much past its uncompressed size.
inline constexpr uint32_t kMaxCompressedBlock = kBlockSize + 6144;
inline constexpr uint32_t kMaxHeaderReserve = 60000;
inline constexpr uint32_t kMaxFolderUncompressed = 0x7FFF8000;
inline constexpr uint32_t kMaxBlocksPerFolder = 0xFFFF;

// The data-block checksum: the XOR of the little-endian 32-bit words, the trailing bytes
// folded in most significant first, seeded so a block's header can be added afterwards.
uint32_t Checksum(std::span<const uint8_t> data, uint32_t seed);

inline void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
inline void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace ziv::cab
