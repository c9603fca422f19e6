/* The x86 branch filters of 7z folders: BCJ (in place) and the four-stream BCJ2. */
#ifndef SZ_BCJ_H
#define SZ_BCJ_H

#include "sz_types.h"

/* Turns the absolute CALL/JMP targets that the encoder wrote back into relative ones. */
void SzBcjX86Decode(uint8_t* data, size_t size);

/* main: the bytes between branches; call and jump: big-endian absolute targets of
   E8 and E9/Jcc branches; rc: the range-coded flags saying which branches were
   converted. SZ_ERROR_DATA when a stream runs short. */
SzResult SzBcj2Decode(const uint8_t* main, size_t mainSize, const uint8_t* call, size_t callSize,
                      const uint8_t* jump, size_t jumpSize, const uint8_t* rc, size_t rcSize,
                      uint8_t* out, size_t outSize);

#endif
