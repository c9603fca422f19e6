#include "libs/cabinet/mszip_compressor.h"

#include "libs/cabinet/cab_format.h"

namespace ziv::cab {

MszipCompressor::MszipCompressor() {
  // Raw deflate (no zlib header): the block carries its own "CK" signature. Level 5
  // with the previous block as dictionary beats the default level without one in both
  // size and speed.
  ready_ = deflateInit2(&stream_, 5, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

MszipCompressor::~MszipCompressor() {
  if (ready_) deflateEnd(&stream_);
}

bool MszipCompressor::Compress(std::span<const uint8_t> block, std::vector<uint8_t>& out) {
  if (!ready_ || block.size() > kBlockSize) return false;
  if (deflateReset(&stream_) != Z_OK) return false;
  if (!history_.empty() &&
      deflateSetDictionary(&stream_, history_.data(), static_cast<uInt>(history_.size())) != Z_OK) {
    return false;
  }
  out.resize(kMaxCompressedBlock);
  out[0] = 'C';
  out[1] = 'K';
  stream_.next_in = const_cast<Bytef*>(block.data());
  stream_.avail_in = static_cast<uInt>(block.size());
  stream_.next_out = out.data() + 2;
  stream_.avail_out = static_cast<uInt>(out.size() - 2);
  if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
  out.resize(out.size() - stream_.avail_out);
  history_.assign(block.begin(), block.end());
  return true;
}

}  // namespace ziv::cab
