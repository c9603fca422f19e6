/*
 * Picks a compressor from a cabinet typeCompress code: the low four bits choose the method, and
 * any bit set outside what that method allows yields null.
 */
#include "libs/cabinet/block_compressor.h"

#include "libs/cabinet/lzx_compressor.h"
#include "libs/cabinet/mszip_compressor.h"

namespace ziv::cab {

std::unique_ptr<BlockCompressor> MakeBlockCompressor(uint16_t typeCompress) {
  switch (typeCompress & 0x000F) {
    case 0:
      if (typeCompress != 0) return nullptr;
      return std::make_unique<StoredCompressor>();
    case 1:
      if (typeCompress != 1) return nullptr;
      return std::make_unique<MszipCompressor>();
    case 3: {
      // LZX keeps its window exponent in bits 8-12: 0x1503 is LZX with window 21, while 0x1603
      // gives 22 and returns null.
      const int window = (typeCompress >> 8) & 0x1F;
      if ((typeCompress & ~0x1F0F) != 0 || window < 15 || window > 21) return nullptr;
      return MakeLzxCompressor(window);
    }
    default:
      // Quantum is read but not written.
      return nullptr;
  }
}

}  // namespace ziv::cab
