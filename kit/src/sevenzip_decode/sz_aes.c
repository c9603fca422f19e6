/*
 * Decrypts AES-256 in CBC mode using the equivalent inverse cipher. SzAesInit builds the S-box,
 * its inverse and a combined InvSubBytes/InvMixColumns table on its first call. It then expands
 * the 32-byte key into 15 round keys, stored last round first, and keeps the IV. SzAesCbcDecrypt
 * decrypts whole 16-byte blocks in place through DecryptBlock and carries the IV across calls, so
 * a stream can be decrypted in several pieces. Trailing bytes short of a block are left untouched,
 * and the tables are process-wide state set once.
 */
#include "sz_aes.h"

#include <string.h>

/* Tables are computed on first use rather than stored, to keep the stub small. */
static uint8_t sbox[256];
static uint8_t inverseSbox[256];
static uint32_t decryptTable[256]; /* InvMixColumns of InvSubBytes, one column byte */
static int tablesReady;

/* Multiplies by x in GF(2^8), reducing by the AES polynomial when the top bit shifts out. */
static uint8_t Times2(uint8_t x) { return (uint8_t)((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

/* Shift-and-add multiplication: for each set bit of b, XORs in a times that power of two. For
   example, b = 0x13 (bits 0, 1 and 4) sums a, 2a and 16a. */
static uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t result = 0;
  while (b) {
    if (b & 1) result ^= a;
    a = Times2(a);
    b >>= 1;
  }
  return result;
}

static void BuildTables(void) {
  uint8_t p = 1, q = 1;
  int i;
  /* 3 generates the multiplicative group; walk it and its inverse together. */
  do {
    uint8_t x;
    /* p steps by multiplying by 3 (p ^ 2p), and the three shifts and the conditional XOR step q by
       the inverse of 3. This keeps q equal to p's multiplicative inverse at every step. */
    p = (uint8_t)(p ^ Times2(p));
    q ^= (uint8_t)(q << 1);
    q ^= (uint8_t)(q << 2);
    q ^= (uint8_t)(q << 4);
    if (q & 0x80) q ^= 0x09;
    /* The rotate-and-XOR here, together with 0x63 below, is the S-box's affine step applied to the
       inverse q. */
    x = (uint8_t)(q ^ (uint8_t)((q << 1) | (q >> 7)) ^ (uint8_t)((q << 2) | (q >> 6)) ^
                  (uint8_t)((q << 3) | (q >> 5)) ^ (uint8_t)((q << 4) | (q >> 4)));
    sbox[p] = (uint8_t)(x ^ 0x63);
  } while (p != 1);
  /* Zero has no inverse and is never reached by the walk, so it is set directly. */
  sbox[0] = 0x63;
  for (i = 0; i < 256; ++i) inverseSbox[sbox[i]] = (uint8_t)i;
  for (i = 0; i < 256; ++i) {
    uint8_t s = inverseSbox[i];
    /* Each entry packs the InvMixColumns multiples 14, 9, 13 and 11 of one InvSubBytes output, row
       0 in the low byte. Rotating the entry gives its contribution to the other rows. */
    decryptTable[i] = (uint32_t)Multiply(s, 14) | ((uint32_t)Multiply(s, 9) << 8) |
                      ((uint32_t)Multiply(s, 13) << 16) | ((uint32_t)Multiply(s, 11) << 24);
  }
  tablesReady = 1;
}

static uint32_t SubWord(uint32_t w) {
  return (uint32_t)sbox[w & 0xFF] | ((uint32_t)sbox[(w >> 8) & 0xFF] << 8) |
         ((uint32_t)sbox[(w >> 16) & 0xFF] << 16) | ((uint32_t)sbox[w >> 24] << 24);
}

/* InvMixColumns of one column word (bytes little-endian, row 0 lowest). */
static uint32_t InvMixColumn(uint32_t w) {
  uint32_t result = 0;
  int row;
  for (row = 0; row < 4; ++row) {
    /* decryptTable already applies InvSubBytes, so passing each byte through sbox first cancels
       that step and leaves pure InvMixColumns. This is what the inner round keys need. */
    uint32_t t = decryptTable[sbox[(w >> (8 * row)) & 0xFF]];
    result ^= (t << (8 * row)) | (row ? (t >> (32 - 8 * row)) : 0);
  }
  return result;
}

void SzAesInit(SzAes* aes, const uint8_t key[32], const uint8_t iv[16]) {
  uint32_t w[60];
  uint8_t rcon = 1;
  int i;
  if (!tablesReady) BuildTables();
  /* Key bytes are read little-endian into words, matching the state layout DecryptBlock uses. */
  for (i = 0; i < 8; ++i) {
    w[i] = (uint32_t)key[4 * i] | ((uint32_t)key[4 * i + 1] << 8) |
           ((uint32_t)key[4 * i + 2] << 16) | ((uint32_t)key[4 * i + 3] << 24);
  }
  for (i = 8; i < 60; ++i) {
    uint32_t t = w[i - 1];
    /* AES-256 expansion: every eighth word gets RotWord, SubWord and the round constant, and the
       word four after it gets SubWord alone. */
    if (i % 8 == 0) {
      t = SubWord((t >> 8) | (t << 24)) ^ rcon;
      rcon = Times2(rcon);
    } else if (i % 8 == 4) {
      t = SubWord(t);
    }
    w[i] = w[i - 8] ^ t;
  }
  /* The equivalent inverse cipher: round keys reversed, inner ones through InvMixColumns. */
  for (i = 0; i < 15; ++i) {
    int j;
    for (j = 0; j < 4; ++j) {
      uint32_t k = w[4 * (14 - i) + j];
      aes->roundKeys[4 * i + j] = (i == 0 || i == 14) ? k : InvMixColumn(k);
    }
  }
  memcpy(aes->iv, iv, 16);
}

static void DecryptBlock(const SzAes* aes, uint8_t block[16]) {
  uint32_t s[4], t[4];
  const uint32_t* k = aes->roundKeys;
  int round, c;
  /* The initial AddRoundKey uses the last encryption round key, which SzAesInit stored first. */
  for (c = 0; c < 4; ++c) {
    s[c] = ((uint32_t)block[4 * c] | ((uint32_t)block[4 * c + 1] << 8) |
            ((uint32_t)block[4 * c + 2] << 16) | ((uint32_t)block[4 * c + 3] << 24)) ^
           k[c];
  }
  /* Thirteen full rounds combine InvShiftRows, InvSubBytes and InvMixColumns through decryptTable.
     The final round below drops InvMixColumns and uses inverseSbox alone. */
  for (round = 1; round < 14; ++round) {
    k += 4;
    for (c = 0; c < 4; ++c) {
      /* Row r of the result column c comes from column c - r (InvShiftRows). */
      uint32_t t0 = decryptTable[s[c] & 0xFF];
      uint32_t t1 = decryptTable[(s[(c + 3) & 3] >> 8) & 0xFF];
      uint32_t t2 = decryptTable[(s[(c + 2) & 3] >> 16) & 0xFF];
      uint32_t t3 = decryptTable[s[(c + 1) & 3] >> 24];
      t[c] = t0 ^ ((t1 << 8) | (t1 >> 24)) ^ ((t2 << 16) | (t2 >> 16)) ^ ((t3 << 24) | (t3 >> 8)) ^
             k[c];
    }
    memcpy(s, t, sizeof s);
  }
  k += 4;
  for (c = 0; c < 4; ++c) {
    uint32_t v = (uint32_t)inverseSbox[s[c] & 0xFF] |
                 ((uint32_t)inverseSbox[(s[(c + 3) & 3] >> 8) & 0xFF] << 8) |
                 ((uint32_t)inverseSbox[(s[(c + 2) & 3] >> 16) & 0xFF] << 16) |
                 ((uint32_t)inverseSbox[s[(c + 1) & 3] >> 24] << 24);
    v ^= k[c];
    block[4 * c] = (uint8_t)v;
    block[4 * c + 1] = (uint8_t)(v >> 8);
    block[4 * c + 2] = (uint8_t)(v >> 16);
    block[4 * c + 3] = (uint8_t)(v >> 24);
  }
}

void SzAesCbcDecrypt(SzAes* aes, uint8_t* data, size_t size) {
  uint8_t cipher[16];
  size_t i;
  /* Each ciphertext block is saved before decryption overwrites it, because it becomes the IV
     XORed into the next block. */
  for (; size >= 16; size -= 16, data += 16) {
    memcpy(cipher, data, 16);
    DecryptBlock(aes, data);
    for (i = 0; i < 16; ++i) data[i] ^= aes->iv[i];
    memcpy(aes->iv, cipher, 16);
  }
}
