/* A setup stand-in for the self-extracting stub's tests under wine.
   Usage: setup_probe.exe <marker file> <exit code> <file> [more arguments...]
   Writes the marker: its current folder, its command line after its own name, the
   attributes and last-write time of <file> (relative to the current folder) and
   then that file's bytes; then exits with <exit code>.
   It is linked with the setup stub's resources, so a program folder can hold it in place
   of that stub: a build edits it the same way and appends its setup data, which it ignores. */
#include <windows.h>
#include <shellapi.h>

static void Put(HANDLE out, const void* data, DWORD size) {
  DWORD written;
  WriteFile(out, data, size, &written, NULL);
}

static void PutWide(HANDLE out, const WCHAR* text) {
  char utf8[4 * MAX_PATH + 64];
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
  if (size > 1) Put(out, utf8, (DWORD)(size - 1));
  Put(out, "\n", 1);
}

static const WCHAR* AfterProgramName(const WCHAR* line) {
  int quoted = 0;
  while (*line == ' ') ++line;
  for (; *line && (quoted || *line != ' '); ++line) {
    if (*line == '"') quoted = !quoted;
  }
  while (*line == ' ') ++line;
  return line;
}

int main(void) {
  int count = 0;
  WCHAR** args = CommandLineToArgvW(GetCommandLineW(), &count);
  WCHAR folder[MAX_PATH];
  HANDLE out, in;
  WIN32_FILE_ATTRIBUTE_DATA facts;
  char line[64];
  BYTE buffer[65536];
  DWORD got;
  if (!args || count < 4) return 100;
  out = CreateFileW(args[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (out == INVALID_HANDLE_VALUE) return 101;
  GetCurrentDirectoryW(MAX_PATH, folder);
  PutWide(out, folder);
  PutWide(out, AfterProgramName(GetCommandLineW()));
  if (GetFileAttributesExW(args[3], GetFileExInfoStandard, &facts)) {
    ULONGLONG time = ((ULONGLONG)facts.ftLastWriteTime.dwHighDateTime << 32) |
                     facts.ftLastWriteTime.dwLowDateTime;
    wsprintfA(line, "%lu %lu%09lu\n", (unsigned long)facts.dwFileAttributes,
              (unsigned long)(time / 1000000000u), (unsigned long)(time % 1000000000u));
    Put(out, line, (DWORD)lstrlenA(line));
  } else {
    Put(out, "missing\n", 8);
  }
  in = CreateFileW(args[3], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (in != INVALID_HANDLE_VALUE) {
    while (ReadFile(in, buffer, sizeof buffer, &got, NULL) && got > 0) Put(out, buffer, got);
    CloseHandle(in);
  }
  CloseHandle(out);
  return _wtoi(args[2]);
}
