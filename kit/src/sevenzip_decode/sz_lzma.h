/* LZMA decoding of a whole stream into a buffer of known size, as 7z folders
   store it (no end marker needed, the unpacked size is in the header). */
#ifndef SZ_LZMA_H
#define SZ_LZMA_H

#include "sz_types.h"

/* Called every SZ_TICK_BYTES of output, so that a caller can keep its window alive
   during a long folder; a non-zero return stops the decoder with SZ_ERROR_CANCELLED. */
typedef int (*SzTick)(void* context);
#define SZ_TICK_BYTES ((size_t)1 << 18)

/* props: the coder's 5 property bytes. SZ_ERROR_DATA when the stream is damaged,
   ends early or refers before the start of the output. tick may be NULL. */
SzResult SzLzmaDecode(const uint8_t* props, size_t propsSize, const uint8_t* in, size_t inSize,
                      uint8_t* out, size_t outSize, SzTick tick, void* tickContext);

#endif
