/*
 * Decodes one raw LZMA stream into a caller buffer of exactly outSize bytes. Each step of
 * SzLzmaDecode's loop uses the range decoder (Normalize, Bit, DirectBits) through the tree helpers
 * to read a literal, a one-byte repeat, or a match whose length comes from Length and whose
 * distance comes from Distance or from one of four remembered distances. All adaptive
 * probabilities sit in one malloc'd block laid out as Probs followed by the literal tables, and it
 * is freed before return. The call succeeds only when exactly outSize bytes came out without
 * reading past the input.
 */
#include "sz_lzma.h"

#include <stdlib.h>

/* Range is renormalized whenever it drops below 2^24, keeping enough precision for the next bound. */
#define kTopValue ((uint32_t)1 << 24)
/* Probabilities are 11-bit fixed point: 2048 would be certainty of a 0 bit, and 1024, the initial
   value, is even odds. */
#define kModelBits 11
#define kModelTotal (1 << kModelBits)
/* Each update moves a probability 1/32 of the remaining way toward the bit just decoded. */
#define kMoveBits 5
#define kPosBitsMax 4
#define kStates 12
#define kLenToPosStates 4
#define kEndPosModelIndex 14
#define kFullDistances 128
#define kAlignBits 4
#define kMatchMinLen 2

typedef uint16_t Prob;

/* The stub is built for size; the bit decoder is the one place where speed matters. */
#if defined(__GNUC__)
#define HOT static inline __attribute__((always_inline))
#else
#define HOT static inline
#endif

typedef struct LenProbs {
  Prob choice;
  Prob choice2;
  Prob low[1 << kPosBitsMax][1 << 3];
  Prob mid[1 << kPosBitsMax][1 << 3];
  Prob high[1 << 8];
} LenProbs;

typedef struct Probs {
  Prob isMatch[kStates << kPosBitsMax];
  Prob isRep[kStates];
  Prob isRepG0[kStates];
  Prob isRepG1[kStates];
  Prob isRepG2[kStates];
  Prob isRep0Long[kStates << kPosBitsMax];
  Prob posSlot[kLenToPosStates][1 << 6];
  Prob specPos[1 + kFullDistances - kEndPosModelIndex];
  Prob align[1 << kAlignBits];
  LenProbs len;
  LenProbs repLen;
  /* probCount subtracts this one element and adds 0x300 << (lc + lp), so literal is indexed past
     the end of the struct. */
  Prob literal[1]; /* 0x300 << (lc + lp) in the allocation */
} Probs;

typedef struct Decoder {
  const uint8_t* in;
  const uint8_t* inEnd;
  uint32_t range;
  uint32_t code;
  int overrun; /* read past the packed data: the stream is damaged */
} Decoder;

/* Past the end of the input it shifts in zero and sets overrun, which the caller checks once per
   symbol rather than once per bit. */
HOT void Normalize(Decoder* d) {
  if (d->range < kTopValue) {
    d->range <<= 8;
    if (d->in < d->inEnd) {
      d->code = (d->code << 8) | *d->in++;
    } else {
      d->code <<= 8;
      d->overrun = 1;
    }
  }
}

/* Splits the range at bound = (range >> 11) * prob: below it is 0 and prob grows, otherwise 1 and
   prob shrinks. With range 0xFFFFFFFF and prob 1024, bound is 0x7FFFFC00, and a 0 raises prob to
   1056. */
HOT unsigned Bit(Decoder* d, Prob* prob) {
  uint32_t v = *prob;
  uint32_t bound = (d->range >> kModelBits) * v;
  unsigned bit;
  if (d->code < bound) {
    d->range = bound;
    *prob = (Prob)(v + ((kModelTotal - v) >> kMoveBits));
    bit = 0;
  } else {
    d->range -= bound;
    d->code -= bound;
    *prob = (Prob)(v - (v >> kMoveBits));
    bit = 1;
  }
  Normalize(d);
  return bit;
}

/* Reads bits most significant first, walking nodes from 1, so probs needs 2^bits entries. For 3
   bits 1, 0, 1: m goes 1, 3, 6, 13, and 13 - 8 gives 5. */
HOT unsigned Tree(Decoder* d, Prob* probs, unsigned bits) {
  unsigned m = 1;
  unsigned i;
  for (i = 0; i < bits; ++i) m = (m << 1) | Bit(d, &probs[m]);
  return m - (1u << bits);
}

/* The same tree walk, but the first bit read becomes the least significant bit of the result. */
HOT unsigned ReverseTree(Decoder* d, Prob* probs, unsigned bits) {
  unsigned m = 1, symbol = 0, i;
  for (i = 0; i < bits; ++i) {
    unsigned bit = Bit(d, &probs[m]);
    m = (m << 1) | bit;
    symbol |= bit << i;
  }
  return symbol;
}

/* Bits at fixed even odds: t is all ones when code went below the halved range (bit 0, range added
   back) and zero otherwise, so t + 1 is the bit. bits must be at least 1. */
HOT uint32_t DirectBits(Decoder* d, unsigned bits) {
  uint32_t result = 0;
  do {
    uint32_t t;
    d->range >>= 1;
    d->code -= d->range;
    t = 0u - (d->code >> 31);
    d->code += d->range & t;
    Normalize(d);
    result = (result << 1) + (t + 1);
  } while (--bits);
  return result;
}

/* Values 0-7 come from low, 8-15 from mid (both per posState) and 16-271 from high; the caller
   adds kMatchMinLen, giving 2 to 273 bytes. */
HOT unsigned Length(Decoder* d, LenProbs* p, unsigned posState) {
  if (Bit(d, &p->choice) == 0) return Tree(d, p->low[posState], 3);
  if (Bit(d, &p->choice2) == 0) return 8 + Tree(d, p->mid[posState], 3);
  return 16 + Tree(d, p->high, 8);
}

/* Returns distance minus one, so 0 means the previous byte. Slots 0-3 are the value itself; higher
   slots give a base of 2 or 3 shifted left by slot/2 - 1, plus low bits. Slot 9 gives direct 3,
   base 24, and 3 tree bits add 0..7. */
HOT uint32_t Distance(Decoder* d, Probs* p, unsigned len) {
  unsigned lenState = len < kLenToPosStates - 1 ? len : kLenToPosStates - 1;
  unsigned slot = Tree(d, p->posSlot[lenState], 6);
  unsigned direct;
  uint32_t dist;
  if (slot < 4) return slot;
  direct = (slot >> 1) - 1;
  dist = (uint32_t)(2 | (slot & 1)) << direct;
  /* The offset dist - slot gives each slot its own region of specPos: slot 13 has offset 83, and
     its 5-bit tree reaches index 114, the last of 115 entries. */
  if (slot < kEndPosModelIndex) return dist + ReverseTree(d, p->specPos + dist - slot, direct);
  dist += DirectBits(d, direct - kAlignBits) << kAlignBits;
  return dist + ReverseTree(d, p->align, kAlignBits);
}

SzResult SzLzmaDecode(const uint8_t* props, size_t propsSize, const uint8_t* in, size_t inSize,
                      uint8_t* out, size_t outSize, SzTick tick, void* tickContext) {
  unsigned lc, lp, pb, state = 0;
  uint32_t rep0 = 0, rep1 = 0, rep2 = 0, rep3 = 0;
  size_t pos = 0, probCount, i, nextTick = SZ_TICK_BYTES;
  Probs* p;
  Prob* all;
  Decoder d;
  SzResult result = SZ_OK;

  /* props[0] packs lc + 9 * (lp + 5 * pb): 93 gives lc 3, lp 0, pb 2. The dictionary size bytes
     are not read, because copies only reach back into out. */
  if (propsSize < 5 || props[0] >= 9 * 5 * 5) return SZ_ERROR_UNSUPPORTED;
  lc = props[0] % 9;
  lp = (props[0] / 9) % 5;
  pb = props[0] / 45;
  /* The stream's first byte must be 0, and the next four seed code. */
  if (inSize < 5 || in[0] != 0) return SZ_ERROR_DATA;

  /* With lc 3 and lp 0, the literal part is 0x300 << 3 = 6144 probabilities. */
  probCount = (sizeof(Probs) / sizeof(Prob)) - 1 + ((size_t)0x300 << (lc + lp));
  all = (Prob*)malloc(probCount * sizeof(Prob));
  if (!all) return SZ_ERROR_MEMORY;
  for (i = 0; i < probCount; ++i) all[i] = kModelTotal >> 1;
  p = (Probs*)all;

  d.code = ((uint32_t)in[1] << 24) | ((uint32_t)in[2] << 16) | ((uint32_t)in[3] << 8) | in[4];
  d.range = 0xFFFFFFFFu;
  d.in = in + 5;
  d.inEnd = in + inSize;
  d.overrun = 0;

  while (pos < outSize) {
    unsigned posState = (unsigned)pos & ((1u << pb) - 1);
    unsigned len;
    /* A long match can carry pos past nextTick, so the next mark is set from the current pos, not
       from the old mark. */
    if (pos >= nextTick) {
      nextTick = pos + SZ_TICK_BYTES;
      if (tick && tick(tickContext)) {
        result = SZ_ERROR_CANCELLED;
        break;
      }
    }
    if (Bit(&d, &p->isMatch[(state << kPosBitsMax) + posState]) == 0) {
      unsigned prev = pos ? out[pos - 1] : 0;
      /* The table is chosen by the low lp bits of pos and the top lc bits of the previous byte,
         which counts as 0 at the start. */
      Prob* lit = p->literal + 0x300 * (((pos & ((1u << lp) - 1)) << lc) + (prev >> (8 - lc)));
      unsigned symbol = 1;
      /* After a match, the byte at distance rep0 steers decoding through the 0x100 or 0x200
         sub-tables while its bits agree with the decoded ones; the plain loop below finishes the
         byte. */
      if (state >= 7) {
        unsigned match = out[pos - rep0 - 1];
        do {
          unsigned matchBit = (match >> 7) & 1, bit;
          match <<= 1;
          bit = Bit(&d, &lit[((1 + matchBit) << 8) + symbol]);
          symbol = (symbol << 1) | bit;
          if (matchBit != bit) break;
        } while (symbol < 0x100);
      }
      while (symbol < 0x100) symbol = (symbol << 1) | Bit(&d, &lit[symbol]);
      out[pos++] = (uint8_t)symbol;
      /* States 0-3 go to 0, 4-9 drop by 3, and 10-11 drop by 6. */
      state = state < 4 ? 0 : (state < 10 ? state - 3 : state - 6);
      /* Bits decoded from zero padding are kept, and the final check turns the overrun into
         SZ_ERROR_DATA. */
      if (d.overrun) break;
      continue;
    }
    if (Bit(&d, &p->isRep[state]) != 0) {
      /* At pos 0 every rep is still 0 and would copy from before out[0]. */
      if (pos == 0) {
        result = SZ_ERROR_DATA;
        break;
      }
      if (Bit(&d, &p->isRepG0[state]) == 0) {
        /* A short repeat copies the single byte at rep0 and reads no length. */
        if (Bit(&d, &p->isRep0Long[(state << kPosBitsMax) + posState]) == 0) {
          state = state < 7 ? 9 : 11;
          out[pos] = out[pos - rep0 - 1];
          ++pos;
          if (d.overrun) break;
          continue;
        }
      } else {
        /* The chosen rep moves to the front and those ahead of it shift back one place, keeping
           the four most recent first. */
        uint32_t dist;
        if (Bit(&d, &p->isRepG1[state]) == 0) {
          dist = rep1;
        } else {
          if (Bit(&d, &p->isRepG2[state]) == 0) {
            dist = rep2;
          } else {
            dist = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = dist;
      }
      len = Length(&d, &p->repLen, posState);
      state = state < 7 ? 8 : 11;
    } else {
      /* A new distance pushes rep0..rep2 back and drops rep3. */
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      len = Length(&d, &p->len, posState);
      state = state < 7 ? 7 : 10;
      /* len has not had kMatchMinLen added yet, so lenState 0-3 stands for match lengths 2 to 5
         and up. */
      rep0 = Distance(&d, p, len);
      if (rep0 == 0xFFFFFFFFu) break; /* end marker: the size check below decides */
      /* rep0 is distance minus one, so rep0 >= pos would reach before out[0]. */
      if (rep0 >= pos) {
        result = SZ_ERROR_DATA;
        break;
      }
    }
    len += kMatchMinLen;
    /* Output is not written beyond outSize; a match that would cross it is treated as damage. */
    if (len > outSize - pos) {
      result = SZ_ERROR_DATA;
      break;
    }
    {
      /* The copy runs forward one byte at a time, so a distance shorter than the length repeats a
         pattern: rep0 0 with length 4 writes the previous byte four times. */
      const uint8_t* from = out + pos - rep0 - 1;
      uint8_t* to = out + pos;
      pos += len;
      while (len--) *to++ = *from++;
    }
    if (d.overrun) break;
  }
  free(all);
  /* This also rejects an end marker seen before outSize bytes. */
  if (result == SZ_OK && (d.overrun || pos != outSize)) result = SZ_ERROR_DATA;
  return result;
}
