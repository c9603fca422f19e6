#include "libs/cabinet/lzx_compressor.h"

namespace ziv::cab {

std::unique_ptr<BlockCompressor> MakeLzxCompressor(int /*windowBits*/) { return nullptr; }

}  // namespace ziv::cab
