/*
 * Exports UiCreatePatchPackageA as a C entry point that forwards to CreatePatchPackage and maps
 * its boolean result to PATCHWIZ_SUCCESS or PATCHWIZ_FAILURE.
 */
#include "libs/patchwiz/patchwiz.h"

#include "libs/patchwiz/patch_builder.h"

extern "C" __attribute__((visibility("default"))) uint32_t UiCreatePatchPackageA(
    const char* pcpPath, const char* patchPath, const char* logPath, void* statusParent,
    const char* tempFolder, int removeTempFolder) {
  (void)statusParent;  // no status window on this platform
  // Null string arguments become empty strings instead of being passed on, and any nonzero
  // removeTempFolder counts as true.
  return ziv::patchwiz::CreatePatchPackage(pcpPath ? pcpPath : "", patchPath ? patchPath : "",
                                           logPath ? logPath : "", tempFolder ? tempFolder : "",
                                           removeTempFolder != 0)
             ? PATCHWIZ_SUCCESS
             : PATCHWIZ_FAILURE;
}
