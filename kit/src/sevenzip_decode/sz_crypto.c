/*
 * Decrypts an AES folder coder. props give the hashing rounds as a power of two, plus the salt and
 * IV. The key is SHA-256 over 2^cycles copies of salt, UTF-16LE password and a round counter. The
 * derived key is cached on the archive, so folders with the same salt and cycles skip the costly
 * derivation. Data is then decrypted in place with AES-256 in CBC mode.
 */
#include "sz_crypto.h"

#include <string.h>

#include "sz_aes.h"
#include "sz_sha256.h"

/* 7-Zip itself refuses more than 2^24 rounds; a hostile archive could ask for 2^62. */
#define kMaxCyclesPower 24
/* The largest value of the 6-bit cycles field: no hashing at all; the key is the salt followed by
   the password bytes, zero-padded to 32. */
#define kCyclesNoHash 0x3F

static void DeriveKey(const uint8_t* salt, unsigned saltSize, const uint16_t* password,
                      size_t length, unsigned cycles, uint8_t key[32]) {
  size_t i;
  if (cycles == kCyclesNoHash) {
    size_t pos = 0;
    memset(key, 0, 32);
    for (i = 0; i < saltSize && pos < 32; ++i) key[pos++] = salt[i];
    for (i = 0; i < length * 2 && pos < 32; ++i)
      key[pos++] = (uint8_t)(password[i / 2] >> (8 * (i % 2)));
    return;
  }
  {
    /* One round hashes salt, password (UTF-16LE) and a 64-bit round counter. */
    uint8_t round[16 + 2 * 128 + 8];
    /* For example, an 8-byte salt and a 4-character password give 8 + 8 + 8 = 24 bytes. The buffer
       fits the largest case: a 16-byte salt, 128 characters and the counter. */
    size_t roundSize = saltSize + length * 2 + 8;
    uint64_t n, rounds = (uint64_t)1 << cycles;
    SzSha256 sha;
    uint8_t* counter = round + saltSize + length * 2;
    memcpy(round, salt, saltSize);
    for (i = 0; i < length; ++i) {
      round[saltSize + 2 * i] = (uint8_t)password[i];
      round[saltSize + 2 * i + 1] = (uint8_t)(password[i] >> 8);
    }
    memset(counter, 0, 8);
    SzSha256Init(&sha);
    /* Every round feeds one running hash, and Final is called only once. The 8-byte counter after
       the password is incremented little-endian, carrying into the next byte on wrap. */
    for (n = 0; n < rounds; ++n) {
      SzSha256Update(&sha, round, roundSize);
      for (i = 0; i < 8; ++i) {
        if (++counter[i] != 0) break;
      }
    }
    SzSha256Final(&sha, key);
  }
}

SzResult SzAesCoderDecode(SzArchive* a, const uint8_t* props, size_t propsSize, uint8_t* data,
                          size_t size) {
  unsigned cycles, saltSize = 0, ivSize = 0;
  uint8_t salt[16] = {0}, iv[16] = {0};
  SzAes aes;
  a->encrypted = 1;
  if (propsSize < 1) return SZ_ERROR_UNSUPPORTED;
  /* The low 6 bits of props[0] are the cycles. Bits 7 and 6 each add one to the salt size and the
     IV size, and the nibbles of props[1] add the rest. For example, props 0x53 0x0F give cycles
     19, no salt and a 16-byte IV, so propsSize must be 18. */
  cycles = props[0] & 0x3F;
  if (props[0] & 0xC0) {
    if (propsSize < 2) return SZ_ERROR_UNSUPPORTED;
    saltSize = ((props[0] >> 7) & 1) + (props[1] >> 4);
    ivSize = ((props[0] >> 6) & 1) + (props[1] & 0x0F);
    if (propsSize != 2 + saltSize + ivSize) return SZ_ERROR_UNSUPPORTED;
    memcpy(salt, props + 2, saltSize);
    memcpy(iv, props + 2 + saltSize, ivSize);
  } else if (propsSize != 1) {
    return SZ_ERROR_UNSUPPORTED;
  }
  /* maxKeyCycles of 0 falls back to 24. The no-hash value is exempt because it costs nothing. */
  if (cycles > (a->maxKeyCycles ? a->maxKeyCycles : kMaxCyclesPower) && cycles != kCyclesNoHash) {
    return SZ_ERROR_UNSUPPORTED;
  }
  /* CBC works on whole 16-byte blocks. */
  if (size % 16 != 0) return SZ_ERROR_DATA;
  if (!a->password) return SZ_ERROR_NEED_PASSWORD;
  /* The round buffer holds 128 characters; longer passwords are not taken. */
  if (a->passwordLength > 128) return SZ_ERROR_PASSWORD;
  if (!a->keyValid || a->keyCycles != cycles || a->keySaltSize != saltSize ||
      memcmp(a->keySalt, salt, saltSize) != 0) {
    DeriveKey(salt, saltSize, a->password, a->passwordLength, cycles, a->key);
    /* All 16 salt bytes are copied; past saltSize they are the zeros salt was initialised with,
       and only keySaltSize of them are compared. */
    memcpy(a->keySalt, salt, sizeof salt);
    a->keySaltSize = saltSize;
    a->keyCycles = cycles;
    a->keyValid = 1;
  }
  SzAesInit(&aes, a->key, iv);
  SzAesCbcDecrypt(&aes, data, size);
  return SZ_OK;
}
