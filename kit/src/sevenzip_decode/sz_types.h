/* Result codes and limits shared by the 7z decoder's units. Plain C so the same
   sources build for the 32-bit Windows stub and natively for the tests. */
#ifndef SZ_TYPES_H
#define SZ_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef enum SzResult {
  SZ_OK = 0,
  SZ_ERROR_DATA,          /* damaged or truncated archive */
  SZ_ERROR_CRC,           /* a checksum does not match */
  SZ_ERROR_UNSUPPORTED,   /* a method or feature this decoder does not read */
  SZ_ERROR_MEMORY,        /* an allocation failed */
  SZ_ERROR_LIMIT,         /* a size or count beyond the decoder's limits */
  SZ_ERROR_NEED_PASSWORD, /* encrypted, and no password was given */
  SZ_ERROR_PASSWORD,      /* encrypted data that does not decode: a wrong password */
  SZ_ERROR_UNSAFE_NAME,   /* a stored name that would leave the output folder */
  SZ_ERROR_NO_ARCHIVE,    /* no 7z signature where the archive should start */
  SZ_ERROR_WRITE,         /* the caller's sink refused an entry */
  SZ_ERROR_CANCELLED      /* the caller's progress callback asked to stop */
} SzResult;

/* Short English name of a result, for logs and test messages. */
const char* SzResultName(SzResult result);

#endif
