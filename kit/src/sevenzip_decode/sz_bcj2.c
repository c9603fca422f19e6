/*
 * Rebuilds x86 code from the four BCJ2 streams. Bytes are copied from main up to each branch
 * opcode. Then one range-coded bit with an adaptive 11-bit probability decides whether the next
 * four output bytes come from call (for E8) or from jump (for E9 and 0F 8x). Those bytes hold a
 * big-endian absolute target, which is turned back into a little-endian relative one. prev carries
 * the byte before the current position along both paths, so opcodes that span a converted target
 * are still detected.
 */
#include "sz_bcj.h"

#define kTopValue ((uint32_t)1 << 24)
#define kModelBits 11
#define kModelTotal (1 << kModelBits)
#define kMoveBits 5

/* E8 (call), E9 (jmp) and 0F 8x (jcc) are the branches the encoder may have converted. */
#define IS_JCC(b0, b1) ((b0) == 0x0F && ((b1)&0xF0) == 0x80)
#define IS_BRANCH(b0, b1) (((b1)&0xFE) == 0xE8 || IS_JCC(b0, b1))

SzResult SzBcj2Decode(const uint8_t* main, size_t mainSize, const uint8_t* call, size_t callSize,
                      const uint8_t* jump, size_t jumpSize, const uint8_t* rc, size_t rcSize,
                      uint8_t* out, size_t outSize) {
  /* Index 0..255 is the E8 probability chosen by the byte before the opcode, 256 is for E9 and 257
     for Jcc. Each starts at half of kModelTotal, 1024. */
  uint16_t probs[2 + 256];
  /* rcPos starts at 5 because the first five rc bytes prime code below. */
  size_t inPos = 0, outPos = 0, rcPos = 5;
  uint32_t range = 0xFFFFFFFFu, code = 0;
  uint8_t prev = 0;
  unsigned i;
  for (i = 0; i < sizeof probs / sizeof probs[0]; ++i) probs[i] = kModelTotal >> 1;
  if (rcSize < 5) return SZ_ERROR_DATA;
  for (i = 0; i < 5; ++i) code = (code << 8) | rc[i];

  while (outPos < outSize) {
    uint8_t b;
    uint16_t* prob;
    uint32_t bound;
    int branch = 0;
    /* Plain bytes up to and including the next branch opcode. */
    while (outPos < outSize && inPos < mainSize) {
      b = main[inPos++];
      out[outPos++] = b;
      if (IS_BRANCH(prev, b)) {
        branch = 1;
        break;
      }
      prev = b;
    }
    /* A full output ends decoding even when its last byte is a branch opcode, so no flag is read
       for that opcode. */
    if (outPos == outSize) break;
    /* main ran out before out was full. */
    if (!branch) return SZ_ERROR_DATA;
    prob = b == 0xE8 ? probs + prev : (b == 0xE9 ? probs + 256 : probs + 257);
    /* A code below bound is bit 0, meaning the branch was left unconverted; its probability then
       moves 1/32 of the way toward kModelTotal. */
    bound = (range >> kModelBits) * *prob;
    if (code < bound) {
      range = bound;
      *prob = (uint16_t)(*prob + ((kModelTotal - *prob) >> kMoveBits));
      prev = b;
    } else {
      const uint8_t* v;
      uint32_t dest;
      range -= bound;
      code -= bound;
      *prob = (uint16_t)(*prob - (*prob >> kMoveBits));
      if (b == 0xE8) {
        if (callSize < 4) return SZ_ERROR_DATA;
        v = call;
        call += 4;
        callSize -= 4;
      } else {
        if (jumpSize < 4) return SZ_ERROR_DATA;
        v = jump;
        jump += 4;
        jumpSize -= 4;
      }
      /* The offset is relative to the end of the 4-byte operand. For example, target 0x1000 with
         outPos 0x10 gives 0x1000 - 0x14 = 0xFEC, written EC 0F 00 00. */
      dest = (((uint32_t)v[0] << 24) | ((uint32_t)v[1] << 16) | ((uint32_t)v[2] << 8) | v[3]) -
             (uint32_t)(outPos + 4);
      for (i = 0; i < 4 && outPos < outSize; ++i) out[outPos++] = (uint8_t)(dest >> (8 * i));
      prev = (uint8_t)(dest >> 24);
    }
    /* Reading one byte per decoded bit when range falls below 2^24 keeps the precision up; running
       out of rc here is a data error. */
    if (range < kTopValue) {
      if (rcPos >= rcSize) return SZ_ERROR_DATA;
      range <<= 8;
      code = (code << 8) | rc[rcPos++];
    }
  }
  return SZ_OK;
}
