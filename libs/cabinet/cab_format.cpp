/*
 * XORs each whole four-byte little-endian word into the seed, then packs the zero to three
 * leftover bytes into one word, first byte highest: bytes 01 02 03 give 0x010203.
 */
#include "libs/cabinet/cab_format.h"

namespace ziv::cab {

uint32_t Checksum(std::span<const uint8_t> data, uint32_t seed) {
  uint32_t sum = seed;
  size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) sum ^= GetU32(&data[i]);
  uint32_t tail = 0;
  switch (data.size() - i) {
    case 3:
      tail |= static_cast<uint32_t>(data[i++]) << 16;
      [[fallthrough]];
    case 2:
      tail |= static_cast<uint32_t>(data[i++]) << 8;
      [[fallthrough]];
    case 1:
      tail |= data[i];
      break;
    default:
      break;
  }
  return sum ^ tail;
}

}  // namespace ziv::cab
