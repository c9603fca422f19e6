/*
 * Maps each SzResult to a fixed lowercase English phrase. A value outside the enum, such as a
 * stray cast integer, leaves the switch and gets "unknown".
 */
#include "sz_types.h"

const char* SzResultName(SzResult result) {
  switch (result) {
    case SZ_OK:
      return "ok";
    case SZ_ERROR_DATA:
      return "damaged archive";
    case SZ_ERROR_CRC:
      return "checksum mismatch";
    case SZ_ERROR_UNSUPPORTED:
      return "unsupported method";
    case SZ_ERROR_MEMORY:
      return "out of memory";
    case SZ_ERROR_LIMIT:
      return "size beyond limits";
    case SZ_ERROR_NEED_PASSWORD:
      return "password needed";
    case SZ_ERROR_PASSWORD:
      return "wrong password";
    case SZ_ERROR_UNSAFE_NAME:
      return "unsafe name";
    case SZ_ERROR_NO_ARCHIVE:
      return "no archive";
    case SZ_ERROR_WRITE:
      return "write failed";
    case SZ_ERROR_CANCELLED:
      return "cancelled";
  }
  return "unknown";
}
