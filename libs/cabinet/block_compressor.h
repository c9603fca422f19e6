// One compressor per folder: it is fed the folder's uncompressed data one block
// (32 KiB, the last one shorter) at a time, in order, and returns each block's
// compressed bytes. A compressor may keep history from earlier blocks of its folder.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ziv::cab {

class BlockCompressor {
 public:
  virtual ~BlockCompressor() = default;
  // Replaces out with the compressed form of block; false when compression failed.
  virtual bool Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) = 0;
};

// The compressor for a cabinet compression code, or null when the code names no
// method this library writes (Quantum, an LZX window outside 15..21, unknown types).
std::unique_ptr<BlockCompressor> MakeBlockCompressor(uint16_t typeCompress);

}  // namespace ziv::cab
