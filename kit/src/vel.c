/* Stand-in for the setup engine library: the build copies it beside the setup
   executable with the default language's translation appended. */
#include <windows.h>

static const char* const kEngineName = "Quillmark setup engine";

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

/* Runs the setup described by the setup data list; 0 on success. */
__declspec(dllexport) int WINAPI velRunSetup(const char* list, DWORD size) {
  if (list == NULL || size == 0) return 1;
  return lstrlenA(kEngineName) > 0 ? 0 : 1;
}
