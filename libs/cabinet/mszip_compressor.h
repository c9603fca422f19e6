// MSZIP blocks: "CK" and a complete deflate stream per block, compressed with the
// previous block as its dictionary (a reader keeps that history across blocks).
#pragma once

#include <zlib.h>

#include "libs/cabinet/block_compressor.h"

namespace ziv::cab {

class MszipCompressor final : public BlockCompressor {
 public:
  MszipCompressor();
  ~MszipCompressor() override;
  MszipCompressor(const MszipCompressor&) = delete;
  MszipCompressor& operator=(const MszipCompressor&) = delete;

  bool Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) override;

 private:
  z_stream stream_{};
  bool ready_ = false;
  std::vector<uint8_t> history_;
};

class StoredCompressor final : public BlockCompressor {
 public:
  bool Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) override {
    out.assign(block.begin(), block.end());
    return true;
  }
};

}  // namespace ziv::cab
