/* The patch wizard: builds a Windows Installer patch (.msp) from a patch creation
 * properties database (.pcp). Built as the shared library "patchwiz.so" in the program
 * folder, which the build loads by name, as it would the wizard's DLL. */
#ifndef ZIV_LIBS_PATCHWIZ_PATCHWIZ_H
#define ZIV_LIBS_PATCHWIZ_PATCHWIZ_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PATCHWIZ_LIBRARY_NAME "patchwiz.so"
#define PATCHWIZ_ENTRY_NAME "UiCreatePatchPackageA"

enum { PATCHWIZ_SUCCESS = 0, PATCHWIZ_FAILURE = 0xC00E5101u };

/* statusParent: the window for a status display; none is shown here. On failure the log
 * holds a line "ERROR: " + the reason and no patch file exists. */
typedef uint32_t (*UiCreatePatchPackageAFunction)(const char* pcpPath, const char* patchPath,
                                                  const char* logPath, void* statusParent,
                                                  const char* tempFolder, int removeTempFolder);

uint32_t UiCreatePatchPackageA(const char* pcpPath, const char* patchPath, const char* logPath,
                               void* statusParent, const char* tempFolder, int removeTempFolder);

#ifdef __cplusplus
}
#endif

#endif
