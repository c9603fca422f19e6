/* Finds the bytes appended after a stub's own image: the build appends the setup
   data list (setup stub) or the setup archive (self-extracting stub) there. */
#ifndef KIT_STUB_IMAGE_H
#define KIT_STUB_IMAGE_H

#include <windows.h>

/* Reads the running module's file whole; the caller frees the buffer with HeapFree. */
static BYTE* ReadOwnFile(DWORD* size) {
  char path[MAX_PATH];
  HANDLE file;
  BYTE* data;
  DWORD done = 0;
  if (GetModuleFileNameA(NULL, path, MAX_PATH) == 0) return NULL;
  file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  *size = GetFileSize(file, NULL);
  data = (BYTE*)HeapAlloc(GetProcessHeap(), 0, *size ? *size : 1);
  if (data && !ReadFile(file, data, *size, &done, NULL)) done = 0;
  CloseHandle(file);
  if (data && done != *size) {
    HeapFree(GetProcessHeap(), 0, data);
    data = NULL;
  }
  return data;
}

/* Offset of the first byte after the last section's raw data, or 0. */
static DWORD ImageEnd(const BYTE* data, DWORD size) {
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)data;
  const IMAGE_NT_HEADERS32* nt;
  const IMAGE_SECTION_HEADER* section;
  DWORD end = 0;
  WORD i;
  if (size < sizeof *dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  if ((DWORD)dos->e_lfanew > size - sizeof *nt) return 0;
  nt = (const IMAGE_NT_HEADERS32*)(data + dos->e_lfanew);
  section = IMAGE_FIRST_SECTION(nt);
  for (i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
    DWORD last = section[i].PointerToRawData + section[i].SizeOfRawData;
    if (last > end) end = last;
  }
  return end <= size ? end : 0;
}

#endif
