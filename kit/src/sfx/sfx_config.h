/* The text the build writes between the self-extracting stub and its archive:
   ";!@Install@!UTF-8!", lines ended by CR LF, ";!@InstallEnd@!". Plain C, so the
   native tests and the fuzz target read it as the stub does. */
#ifndef SFX_CONFIG_H
#define SFX_CONFIG_H

#include <stddef.h>
#include <stdint.h>

typedef struct SfxConfig {
  const uint8_t* runProgram; /* UTF-8, not terminated; NULL when the text has no RunProgram */
  size_t runProgramLength;
  size_t archiveOffset; /* first byte after the closing line */
} SfxConfig;

/* Reads the configuration that starts at data[start]. 0 when it is not there or is
   not closed; RunProgram's value is what stands between its two double quotes. */
int SfxReadConfig(const uint8_t* data, size_t size, size_t start, SfxConfig* config);

#endif
