/*
 * Checks a stored UTF-16 name part by part, splitting at either slash, and returns 0 at the first
 * character or part that breaks a rule.
 */
#include "sz_path.h"

static int IsSeparator(uint16_t c) { return c == '/' || c == '\\'; }

int SzNameIsSafe(const uint16_t* name, size_t length) {
  size_t i, partStart = 0;
  int onlyDots = 1;
  if (length == 0 || IsSeparator(name[0])) return 0;
  /* i reaches length so the last part is checked too; empty parts, as in "a//b" or a trailing
     slash, pass. */
  for (i = 0; i <= length; ++i) {
    if (i == length || IsSeparator(name[i])) {
      if (i > partStart && onlyDots) return 0;
      partStart = i + 1;
      onlyDots = 1;
      continue;
    }
    if (name[i] < 0x20 || name[i] == ':') return 0;
    if (name[i] != '.' && name[i] != ' ') onlyDots = 0;
  }
  return 1;
}
