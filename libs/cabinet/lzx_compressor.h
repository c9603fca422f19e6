// LZX for cabinet folders, windows 15 to 21: one 32 KiB frame per data block, each
// frame one block (verbatim, aligned-offset or uncompressed, whichever is smallest),
// matches from a hash-chain finder with one-step lazy evaluation and the three repeated
// offsets. Frames end on a 16-bit boundary, as readers realign there.
#pragma once

#include <memory>

#include "libs/cabinet/block_compressor.h"

namespace ziv::cab {

// Null when the window is outside 15..21.
std::unique_ptr<BlockCompressor> MakeLzxCompressor(int windowBits);

}  // namespace ziv::cab
