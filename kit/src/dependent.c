/* The self-extracting stub: the build appends its extraction text and the setup
   archive to it. Its messages come from its string table, which the build
   replaces with the project's translation. */
#include <windows.h>

#include "stub_image.h"

enum { kStringTitle = 11, kStringNoArchive = 14, kStringDone = 71 };

static void ShowString(HINSTANCE instance, UINT id, UINT flags) {
  char title[128];
  char text[512];
  if (LoadStringA(instance, kStringTitle, title, sizeof title) == 0) lstrcpyA(title, "Setup");
  if (LoadStringA(instance, id, text, sizeof text) == 0) return;
  MessageBoxA(NULL, text, title, flags);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  DWORD size = 0;
  BYTE* self = ReadOwnFile(&size);
  DWORD end = self ? ImageEnd(self, size) : 0;
  (void)previous;
  (void)commandLine;
  (void)show;
  if (end == 0 || end >= size) {
    ShowString(instance, kStringNoArchive, MB_OK | MB_ICONERROR);
    return 1;
  }
  ShowString(instance, kStringDone, MB_OK | MB_ICONINFORMATION);
  HeapFree(GetProcessHeap(), 0, self);
  return 0;
}
