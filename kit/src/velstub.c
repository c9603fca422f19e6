/* The setup stub: hands the setup data list appended to it to the setup engine
   library that lies beside the setup executable. */
#include <windows.h>

#include "stub_image.h"

typedef int(WINAPI* RunSetupProc)(const char* list, DWORD size);

static const char* const kMessages[] = {
    "The setup data is missing from this file.",
    "The setup engine library vel.dll could not be loaded.",
};

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  DWORD size = 0;
  BYTE* self = ReadOwnFile(&size);
  DWORD end = self ? ImageEnd(self, size) : 0;
  HMODULE engine;
  RunSetupProc run;
  int result;
  (void)instance;
  (void)previous;
  (void)commandLine;
  (void)show;
  if (end == 0 || end >= size) {
    MessageBoxA(NULL, kMessages[0], "Setup", MB_OK | MB_ICONERROR);
    return 1;
  }
  engine = LoadLibraryA("vel.dll");
  run = engine ? (RunSetupProc)(void*)GetProcAddress(engine, "velRunSetup") : NULL;
  if (run == NULL) {
    MessageBoxA(NULL, kMessages[1], "Setup", MB_OK | MB_ICONERROR);
    return 1;
  }
  result = run((const char*)self + end, size - end);
  HeapFree(GetProcessHeap(), 0, self);
  return result;
}
