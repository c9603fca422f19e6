/*
 * Scans CR LF lines from data[start]. The first line must be the begin marker, and reaching the
 * end marker makes the byte after it archiveOffset. A line of the form RunProgram="..." points
 * runProgram into data, so a later one replaces an earlier one; other lines are ignored.
 */
#include "sfx_config.h"

#include <string.h>

static const char kBegin[] = ";!@Install@!UTF-8!";
static const char kEnd[] = ";!@InstallEnd@!";
static const char kRunProgram[] = "RunProgram=";
/* A configuration longer than this is not one the build wrote. */
#define kMaxConfigSize 65536

static int LineIs(const uint8_t* line, size_t length, const char* text) {
  return length == strlen(text) && memcmp(line, text, length) == 0;
}

int SfxReadConfig(const uint8_t* data, size_t size, size_t start, SfxConfig* config) {
  size_t pos = start, limit;
  int first = 1;
  config->runProgram = NULL;
  config->runProgramLength = 0;
  config->archiveOffset = 0;
  if (start > size) return 0;
  /* The scan stops kMaxConfigSize bytes past start, so a missing end marker fails instead of
     running through the whole file. */
  limit = size - start > kMaxConfigSize ? start + kMaxConfigSize : size;
  while (pos < limit) {
    const uint8_t* line = data + pos;
    size_t length = 0;
    while (pos + length + 1 < limit && !(line[length] == '\r' && line[length + 1] == '\n'))
      ++length;
    /* Every line, the closing one included, must end in CR LF inside the limit. */
    if (pos + length + 1 >= limit) return 0; /* no CR LF before the end */
    pos += length + 2;
    if (first) {
      if (!LineIs(line, length, kBegin)) return 0;
      first = 0;
      continue;
    }
    if (LineIs(line, length, kEnd)) {
      config->archiveOffset = pos;
      return 1;
    }
    /* sizeof kRunProgram is 12, counting the NUL, so value starts just after the opening quote.
       The length test needs at least one byte there, and memchr searches the rest of the line for
       the closing quote. */
    if (length > sizeof kRunProgram && memcmp(line, kRunProgram, sizeof kRunProgram - 1) == 0 &&
        line[sizeof kRunProgram - 1] == '"') {
      const uint8_t* value = line + sizeof kRunProgram;
      const uint8_t* close = (const uint8_t*)memchr(value, '"', length - sizeof kRunProgram);
      /* An opened but unclosed value rejects the whole text. */
      if (!close) return 0;
      config->runProgram = value;
      config->runProgramLength = (size_t)(close - value);
    }
  }
  return 0;
}
