/* The stub's command line: its own switches come first ("-s" silent, "-p<password>"),
   everything from the first other argument on is handed to the setup unchanged. */
#ifndef SFX_COMMAND_LINE_H
#define SFX_COMMAND_LINE_H

#include <stddef.h>
#include <stdint.h>

typedef struct SfxCommandLine {
  int silent;
  int hasPassword;
  uint16_t password[129]; /* terminated; quotes around the value removed */
  size_t passwordLength;
  const uint16_t* passOn; /* the rest of the command line, terminated */
} SfxCommandLine;

/* line: the whole command line (program name first), UTF-16, terminated. 0 when a
   password is longer than 128 characters. */
int SfxParseCommandLine(const uint16_t* line, SfxCommandLine* parsed);

#endif
