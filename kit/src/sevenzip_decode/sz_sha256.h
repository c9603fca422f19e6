/* SHA-256, for deriving the AES key from a password as 7-Zip does. */
#ifndef SZ_SHA256_H
#define SZ_SHA256_H

#include "sz_types.h"

typedef struct SzSha256 {
  uint32_t state[8];
  uint64_t count; /* bytes hashed so far */
  uint8_t block[64];
} SzSha256;

void SzSha256Init(SzSha256* sha);
void SzSha256Update(SzSha256* sha, const uint8_t* data, size_t size);
void SzSha256Final(SzSha256* sha, uint8_t digest[32]);

#endif
