/* Extension library: runs a command plug-in's compile-time entry for one script line.
 * C-callable; no call lets an exception out. */
#ifndef ZIV_LIBS_KEXT_KEXT_H
#define ZIV_LIBS_KEXT_KEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  EXT_PLUG_OK = 0,
  EXT_PLUG_E_INVALID_ARGUMENT = 1, /* null library path or needs-media pointer */
  EXT_PLUG_E_LOAD_FAILED = 2,      /* the library cannot be loaded */
  EXT_PLUG_E_NO_ENTRY = 3,         /* the library has no compile-time entry */
  EXT_PLUG_E_NO_DATABASE = 4,      /* no open database under the handle */
  EXT_PLUG_E_PLUGIN_FAILED = 5     /* the entry answered a failure */
};

/* Loads the library, calls its compile-time entry with the arguments and unloads it.
 * database is an open wrapper handle, which the plug-in reaches through the host calls
 * of kit/sdk/ziveredu_plugin.h. *needsMedia is what the plug-in left in it. */
uint32_t ext_Plug_CompileTime(const char* libraryPath, uint32_t database, const char* firstField,
                              const char* dataFolder, uint8_t inBuild, uint8_t* needsMedia);

/* Why the last failing call of this thread failed; empty after a success. */
const char* ext_Plug_LastErrorText(void);

#ifdef __cplusplus
}
#endif

#endif /* ZIV_LIBS_KEXT_KEXT_H */
