/* Merge library: merges a merge module (.msm) into an installer database and places the
 * module's files below an extraction folder. C-callable; no call lets an exception out. */
#ifndef ZIV_LIBS_MERGEMOD_MERGEMOD_H
#define ZIV_LIBS_MERGEMOD_MERGEMOD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* database: the .msi, changed in place only when the whole merge succeeds. module: the
 * .msm. configuration: empty or null (configurable modules are refused). log: ignored.
 * extractionFolder: where the module's files go, at the folders the
 * database gives them in an uncompressed image. feature: the feature the module's
 * components join. Answers 1 on success, 0 on failure (see MergeMod_LastErrorText). */
uint8_t MergeMSMWithMSI(const char* database, const char* module, const char* configuration,
                        const char* extractionFolder, const char* feature, const char* log);

/* Why the last failing merge of this thread failed; empty after a success. */
const char* MergeMod_LastErrorText(void);

#ifdef __cplusplus
}
#endif

#endif /* ZIV_LIBS_MERGEMOD_MERGEMOD_H */
