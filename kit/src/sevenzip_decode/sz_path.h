/* The one check every stored name passes before anything is written for it. */
#ifndef SZ_PATH_H
#define SZ_PATH_H

#include "sz_types.h"

/* 1 for a relative name made of plain folder and file names, which cannot reach
   outside the folder it is unpacked into: not empty, no leading separator, no
   drive or stream colon, no control characters, and no part that is only dots
   and blanks (Windows reads "..", ". ." and "..." alike). */
int SzNameIsSafe(const uint16_t* name, size_t length);

#endif
