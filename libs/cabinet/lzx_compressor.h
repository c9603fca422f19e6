// LZX blocks for cabinet folders: one 32 KiB frame per data block.
#pragma once

#include <memory>

#include "libs/cabinet/block_compressor.h"

namespace ziv::cab {

// Null until the encoder exists for the window (15..21).
std::unique_ptr<BlockCompressor> MakeLzxCompressor(int windowBits);

}  // namespace ziv::cab
