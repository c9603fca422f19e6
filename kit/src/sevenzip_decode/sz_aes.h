/* AES-256 decryption in CBC mode, the cipher of 7-Zip's encrypted archives. */
#ifndef SZ_AES_H
#define SZ_AES_H

#include "sz_types.h"

typedef struct SzAes {
  uint32_t roundKeys[60]; /* decryption schedule, last round first */
  uint8_t iv[16];
} SzAes;

void SzAesInit(SzAes* aes, const uint8_t key[32], const uint8_t iv[16]);
/* Decrypts size bytes in place (size a multiple of 16), carrying the chain on. */
void SzAesCbcDecrypt(SzAes* aes, uint8_t* data, size_t size);

#endif
