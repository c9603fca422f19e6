// Length-limited canonical Huffman codes, as LZX writes them: code lengths from symbol
// frequencies, then codes assigned in order of length and symbol.
#pragma once

#include <cstdint>
#include <vector>

namespace ziv::cab {

// Code lengths (0 for unused symbols) no longer than maxLength. Every code has at
// least two used symbols, so that it is complete: a reader refuses a lone code.
std::vector<uint8_t> HuffmanLengths(const std::vector<uint32_t>& frequencies, int maxLength);
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths);

}  // namespace ziv::cab
