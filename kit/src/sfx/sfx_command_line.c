#include "sfx_command_line.h"

static int IsBlank(uint16_t c) { return c == ' ' || c == '\t'; }

/* End of the argument at p: blanks outside double quotes end it. */
static const uint16_t* ArgumentEnd(const uint16_t* p) {
  int quoted = 0;
  for (; *p && (quoted || !IsBlank(*p)); ++p) {
    if (*p == '"') quoted = !quoted;
  }
  return p;
}

static const uint16_t* SkipBlanks(const uint16_t* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

int SfxParseCommandLine(const uint16_t* line, SfxCommandLine* parsed) {
  const uint16_t* p = SkipBlanks(ArgumentEnd(SkipBlanks(line)));
  parsed->silent = 0;
  parsed->hasPassword = 0;
  parsed->passwordLength = 0;
  parsed->password[0] = 0;
  for (;;) {
    const uint16_t* end = ArgumentEnd(p);
    if (p[0] == '-' && (p[1] == 's' || p[1] == 'S') && end == p + 2) {
      parsed->silent = 1;
    } else if (p[0] == '-' && (p[1] == 'p' || p[1] == 'P') && end > p + 2) {
      const uint16_t* c;
      parsed->passwordLength = 0;
      for (c = p + 2; c < end; ++c) {
        if (*c == '"') continue;
        if (parsed->passwordLength == 128) return 0;
        parsed->password[parsed->passwordLength++] = *c;
      }
      parsed->password[parsed->passwordLength] = 0;
      parsed->hasPassword = 1;
    } else {
      break;
    }
    p = SkipBlanks(end);
  }
  parsed->passOn = p;
  return 1;
}
