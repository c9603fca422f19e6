/*
 * Parses the stub's switches. It skips the program name, then reads leading -s and -p<password>
 * arguments with every double quote removed, and sets passOn to the first argument that is
 * neither.
 */
#include "sfx_command_line.h"

static int IsBlank(uint16_t c) { return c == ' ' || c == '\t'; }

/* End of the argument at p: blanks outside double quotes end it. */
static const uint16_t* ArgumentEnd(const uint16_t* p) {
  int quoted = 0;
  /* Each quote toggles quoting, so blanks inside quotes stay in the argument; an unclosed quote
     runs to the end of the line. */
  for (; *p && (quoted || !IsBlank(*p)); ++p) {
    if (*p == '"') quoted = !quoted;
  }
  return p;
}

static const uint16_t* SkipBlanks(const uint16_t* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

/* An argument is the stub's whether or not it is quoted ("-ptwo words"). */
#define kLongestSwitch (2 + 128 + 1)

int SfxParseCommandLine(const uint16_t* line, SfxCommandLine* parsed) {
  const uint16_t* p = SkipBlanks(ArgumentEnd(SkipBlanks(line)));
  parsed->silent = 0;
  parsed->hasPassword = 0;
  parsed->passwordLength = 0;
  parsed->password[0] = 0;
  for (;;) {
    const uint16_t* end = ArgumentEnd(p);
    const uint16_t* c;
    uint16_t arg[kLongestSwitch];
    size_t length = 0, i;
    for (c = p; c < end; ++c) {
      if (*c == '"') continue;
      /* Characters past the buffer are counted but not stored, so an over-long -p value is still
         measured and rejected below. */
      if (length < kLongestSwitch) arg[length] = *c;
      ++length;
    }
    if (length == 2 && arg[0] == '-' && (arg[1] == 's' || arg[1] == 'S')) {
      parsed->silent = 1;
    } else if (length > 2 && arg[0] == '-' && (arg[1] == 'p' || arg[1] == 'P')) {
      if (length - 2 > 128) return 0;
      for (i = 2; i < length; ++i) parsed->password[i - 2] = arg[i];
      parsed->passwordLength = length - 2;
      parsed->password[parsed->passwordLength] = 0;
      parsed->hasPassword = 1;
    } else {
      /* An empty argument at the end of the line also lands here, so passOn can point at the
         terminator. */
      break;
    }
    p = SkipBlanks(end);
  }
  parsed->passOn = p;
  return 1;
}
