/* 7-Zip's AES-256 coder: key from the password by iterated SHA-256, then CBC. */
#ifndef SZ_CRYPTO_H
#define SZ_CRYPTO_H

#include "sz_archive.h"

/* Decrypts data in place (size a multiple of 16) with the archive's password. */
SzResult SzAesCoderDecode(SzArchive* archive, const uint8_t* props, size_t propsSize, uint8_t* data,
                          size_t size);

#endif
