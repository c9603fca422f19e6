/*
 * Undoes the BCJ x86 filter in place. It scans for E8/E9 opcodes, and where the operand's top byte
 * is 0x00 or 0xFF it turns the absolute target back into a relative one by subtracting the address
 * after the 5-byte instruction. mask remembers opcodes seen in the previous three bytes, so that
 * overlapping candidates are handled as the encoder handled them.
 */
#include "sz_bcj.h"

/* 0x00 and 0xFF: the high byte of a near branch target within +-16 MiB. */
#define IS_MS_BYTE(b) ((((b) + 1) & 0xFE) == 0)

void SzBcjX86Decode(uint8_t* data, size_t size) {
  size_t pos = 0;
  uint32_t mask = 0; /* which of the previous three bytes were E8/E9 opcodes */
  const uint32_t ip = 5;
  if (size < 5) return;
  /* A candidate needs four operand bytes, so the scan stops four bytes before the end. */
  size -= 4;
  for (;;) {
    uint8_t* p = data + pos;
    const uint8_t* limit = data + size;
    size_t gap;
    for (; p < limit; ++p) {
      if ((*p & 0xFE) == 0xE8) break;
    }
    gap = (size_t)(p - data) - pos;
    pos = (size_t)(p - data);
    if (p >= limit) return;
    if (gap > 2) {
      mask = 0;
    } else {
      mask >>= (unsigned)gap;
      if (mask != 0 && (mask > 4 || mask == 3 || IS_MS_BYTE(p[(mask >> 1) + 1]))) {
        mask = (mask >> 1) | 4;
        ++pos;
        continue;
      }
    }
    if (IS_MS_BYTE(p[4])) {
      uint32_t v = ((uint32_t)p[4] << 24) | ((uint32_t)p[3] << 16) | ((uint32_t)p[2] << 8) | p[1];
      /* For example, an opcode at pos 0x100 with stored target 0x200 gives 0x200 - 0x105 = 0xFB. */
      uint32_t cur = ip + (uint32_t)pos;
      pos += 5;
      v -= cur;
      if (mask != 0) {
        unsigned shift = (mask & 6) << 2;
        if (IS_MS_BYTE((uint8_t)(v >> shift))) {
          v ^= ((uint32_t)0x100 << shift) - 1;
          v -= cur;
        }
        mask = 0;
      }
      p[1] = (uint8_t)v;
      p[2] = (uint8_t)(v >> 8);
      p[3] = (uint8_t)(v >> 16);
      /* The high byte becomes 0x00 or 0xFF from bit 24, sign-extending the 25-bit offset. */
      p[4] = (uint8_t)(0 - ((v >> 24) & 1));
    } else {
      mask = (mask >> 1) | 4;
      ++pos;
    }
  }
}
