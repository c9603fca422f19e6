/* Diagnostics of the installer database wrapper: the text of the last failure, and
 * hooks that let tests make a chosen call fail and watch the order of calls. */
#ifndef ZIV_LIBS_MSIDBWRAP_MSIDBWRAP_DIAGNOSTICS_H
#define ZIV_LIBS_MSIDBWRAP_MSIDBWRAP_DIAGNOSTICS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Why the last failing call of this thread failed; empty after a success. */
const char* MSIDBWrap_LastErrorText(void);

/* Makes the n-th wrapper call from now fail with code (n = 1: the next call), without
 * doing its work. n = 0 disarms. Calls of every MSIDBWrap_ and vel function count. */
void MSIDBWrap_TestFailCall(uint32_t n, uint32_t code);

/* Called with the function name (without arguments) at the start of every wrapper call;
 * null stops observing. */
typedef void (*MSIDBWrapCallObserver)(const char* function, void* userData);
void MSIDBWrap_TestObserveCalls(MSIDBWrapCallObserver observer, void* userData);

#ifdef __cplusplus
}
#endif

#endif /* ZIV_LIBS_MSIDBWRAP_MSIDBWRAP_DIAGNOSTICS_H */
