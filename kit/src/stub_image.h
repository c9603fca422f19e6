/* Finds the bytes appended after a stub's own image: the build appends the setup
   data list (setup stub) or the setup archive (self-extracting stub) there. */
#ifndef KIT_STUB_IMAGE_H
#define KIT_STUB_IMAGE_H

#include <windows.h>

/* Reads the running module's file whole; the caller frees the buffer with HeapFree. */
static inline BYTE* ReadOwnFile(DWORD* size) {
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

/* Offset of the first byte after the last section's raw data, or 0 when the
   headers or the section table do not fit in the file. */
static inline DWORD ImageEnd(const BYTE* data, DWORD size) {
  const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)data;
  const IMAGE_NT_HEADERS32* nt;
  const IMAGE_SECTION_HEADER* section;
  DWORD end = 0, table;
  WORD i;
  if (size < sizeof *dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return 0;
  if (size < sizeof *nt || (DWORD)dos->e_lfanew > size - sizeof *nt) return 0;
  nt = (const IMAGE_NT_HEADERS32*)(data + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return 0;
  section = IMAGE_FIRST_SECTION(nt);
  table = (DWORD)((const BYTE*)section - data);
  if (table > size || (DWORD)nt->FileHeader.NumberOfSections * sizeof *section > size - table)
    return 0;
  for (i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
    DWORD last = section[i].PointerToRawData + section[i].SizeOfRawData;
    if (last < section[i].PointerToRawData) return 0;
    if (last > end) end = last;
  }
  return end <= size ? end : 0;
}

#endif
