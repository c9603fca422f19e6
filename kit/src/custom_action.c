/* A custom action library of the program folder; KIT_ACTION_NAME names its
   entry point. The entry succeeds without doing anything: the stand-in only has
   to be a valid library the installer database can carry. */
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reason;
  (void)reserved;
  return TRUE;
}

__declspec(dllexport) UINT WINAPI KIT_ACTION_NAME(ULONG installHandle) {
  (void)installHandle;
  return ERROR_SUCCESS;
}
