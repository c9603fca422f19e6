/* The self-extracting stub: the build appends its configuration text and the setup
   archive to it. It unpacks the archive into a private folder below the user's
   temporary folder, runs the program the configuration names there with the stub's
   own arguments, waits for it, removes the folder and passes its exit code on. Its
   texts come from its string table, which the build replaces with the project's
   translation; an empty string falls back to the English text here. */
#include <windows.h>

#include "sevenzip_decode/sz_archive.h"
#include "sevenzip_decode/sz_path.h"
#include "sfx/sfx_command_line.h"
#include "sfx/sfx_config.h"
#include "stub_image.h"

/* Identifiers of the stub's string-table entries. Each also has an English fallback in kEnglish. */
enum {
  kStringTitle = 11,
  kStringCancel = 12,
  kStringNoFolder = 13,
  kStringNoArchive = 14,
  kStringDamaged = 15,
  kStringDiskFull = 16,
  kStringCannotWrite = 17,
  kStringCancelled = 18,
  kStringAskCancel = 19,
  kStringExtracting = 20,
  kStringPasswordTitle = 22,
  kStringPasswordPrompt = 23,
  kStringOk = 24,
  kStringWrongPassword = 25,
  kStringCannotStart = 27,
  kStringExtractingSetup = 9,
  kStringPleaseWait = 10
};

/* Text widens each char with a plain cast, so these fallback texts must stay ASCII. */
static const struct {
  UINT id;
  const char* text;
} kEnglish[] = {
    {kStringExtractingSetup, "Extracting setup files..."},
    {kStringPleaseWait, "Please wait while the setup files are extracted."},
    {kStringTitle, "Setup"},
    {kStringCancel, "Cancel"},
    {kStringNoFolder, "Unable to create the temporary folder."},
    {kStringNoArchive, "Unable to open the setup archive."},
    {kStringDamaged, "The setup archive is damaged."},
    {kStringDiskFull, "There is not enough disk space to extract the setup files."},
    {kStringCannotWrite, "Unable to write file: "},
    {kStringCancelled, "Extraction cancelled."},
    {kStringAskCancel, "Do you want to cancel the extraction?"},
    {kStringExtracting, "Extracting: "},
    {kStringPasswordTitle, "Password"},
    {kStringPasswordPrompt, "Enter the password for this setup:"},
    {kStringOk, "OK"},
    {kStringWrongPassword, "The password is incorrect."},
    {kStringCannotStart, "Unable to start the setup."},
};

/* Dialogs and controls of dependent.rc. */
enum {
  kDialogPassword = 101,
  kDialogProgress = 102,
  kControlPrompt = 1001,
  kControlPassword = 1002,
  kControlStatus = 1003,
  kControlWait = 1004
};

/* The stub's own failure: the setup's exit codes pass through unchanged. */
#define kExitFailure 1
/* Size in WCHARs of stub->path, enough for the longest extended-length path the "\\?\" prefix
   allows. */
#define kPathUnits 32768

/* State shared by every callback: the archive sink, the tick and both dialog procedures receive
   this same Stub as their context or DWLP_USER value. */
typedef struct Stub {
  HINSTANCE instance;
  SfxCommandLine commandLine;
  WCHAR folder[MAX_PATH + 32]; /* the private folder, no trailing backslash */
  WCHAR* path;                 /* scratch for entry paths: "\\?\" + folder + name */
  HWND progress;
  /* Set by ProgressProc when the user confirms cancelling. SinkFile, Tick and ShowUnpackError read
     it. */
  int cancelRequested;
  int failedString; /* string to show for a sink failure, 0 when none */
  WCHAR failedName[MAX_PATH];
} Stub;

/* Copies string id into out (size WCHARs). It uses LoadStringW's result when non-empty, else the
   matching kEnglish text cut to size - 1 units, else an empty string. For example, size 4 and
   "Setup" give "Set". */
static void Text(const Stub* stub, UINT id, WCHAR* out, int size) {
  size_t i, k;
  if (LoadStringW(stub->instance, id, out, size) > 0) return;
  /* Cleared first so an id absent from kEnglish yields an empty string. */
  out[0] = 0;
  for (i = 0; i < sizeof kEnglish / sizeof kEnglish[0]; ++i) {
    if (kEnglish[i].id != id) continue;
    for (k = 0; kEnglish[i].text[k] && k + 1 < (size_t)size; ++k)
      out[k] = (WCHAR)kEnglish[i].text[k];
    out[k] = 0;
  }
}

/* Shows a modal error box titled with kStringTitle, with detail appended. Silent mode shows
   nothing, and the box is owned by the progress dialog when one exists. */
static void ShowError(const Stub* stub, UINT id, const WCHAR* detail) {
  WCHAR title[128], text[512 + MAX_PATH];
  if (stub->commandLine.silent) return;
  Text(stub, kStringTitle, title, 128);
  /* Loaded into 512 units so the longest detail, MAX_PATH - 1 units from failedName, still fits
     the 512 + MAX_PATH buffer. */
  Text(stub, id, text, 512);
  if (detail) lstrcatW(text, detail);
  MessageBoxW(stub->progress, text, title, MB_OK | MB_ICONERROR);
}

/* Sets a dialog's texts from the string table: item 0 is the dialog's title. */
static void SetDialogTexts(const Stub* stub, HWND window, const int* items, const UINT* ids,
                           int count) {
  WCHAR text[512];
  int i;
  for (i = 0; i < count; ++i) {
    Text(stub, ids[i], text, 512);
    if (items[i] == 0) {
      SetWindowTextW(window, text);
    } else {
      SetDlgItemTextW(window, items[i], text);
    }
  }
}

/* ---- the private folder ---- */

static int CreatePrivateFolder(Stub* stub) {
  WCHAR temp[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  /* Mixes the tick count and process id so stubs started together begin from different names. */
  DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
  int attempt;
  /* A result above MAX_PATH means the buffer was too small. The check also keeps temp + "sfx" +
     eight hex digits within folder's MAX_PATH + 32 units. */
  if (length == 0 || length > MAX_PATH) return 0;
  /* Up to 100 names are tried, each stepping the seed by a fixed stride. Only ERROR_ALREADY_EXISTS
     leads to another try; any other failure gives up at once. */
  for (attempt = 0; attempt < 100; ++attempt) {
    wsprintfW(stub->folder, L"%ssfx%08lX", temp, (unsigned long)(seed + (DWORD)attempt * 7919u));
    if (CreateDirectoryW(stub->folder, NULL)) return 1;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}

/* Empties and removes path (a "\\?\" path in a kPathUnits buffer it may extend). */
static void RemoveTree(WCHAR* path) {
  /* Recurses depth-first: each child's name is appended after path's own text and handled, then
     the buffer is cut back to length before the directory itself is removed. */
  size_t length = (size_t)lstrlenW(path);
  WIN32_FIND_DATAW found;
  HANDLE search;
  /* Needs room for "\\*" and the terminator; a path that deep is left in place. */
  if (length + 3 >= kPathUnits) return;
  lstrcpyW(path + length, L"\\*");
  search = FindFirstFileW(path, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      size_t nameLength = (size_t)lstrlenW(found.cFileName);
      /* continue in a do-while still evaluates FindNextFileW, so skipping "." and ".." advances
         the search. */
      if (lstrcmpW(found.cFileName, L".") == 0 || lstrcmpW(found.cFileName, L"..") == 0) continue;
      if (length + 2 + nameLength >= kPathUnits) continue;
      /* Cuts the path just after the backslash at path[length], dropping the "*", so the found
         name takes the wildcard's place. */
      path[length + 1] = 0;
      lstrcatW(path, found.cFileName);
      /* Clears attributes first, since a read-only file or folder cannot be deleted. */
      SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(path);
      } else {
        DeleteFileW(path);
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  /* Restores path to the directory itself. RemoveDirectoryW succeeds only if everything inside was
     removed. */
  path[length] = 0;
  RemoveDirectoryW(path);
}

static void RemovePrivateFolder(Stub* stub) {
  int attempt;
  /* A setup's own helpers may hold a file for a moment after it ends. */
  for (attempt = 0; attempt < 10; ++attempt) {
    /* stub->path is rebuilt each pass because RemoveTree uses it as its working buffer. */
    lstrcpyW(stub->path, L"\\\\?\\");
    lstrcatW(stub->path, stub->folder);
    RemoveTree(stub->path);
    if (GetFileAttributesW(stub->folder) == INVALID_FILE_ATTRIBUTES) return;
    Sleep(300);
  }
}

/* ---- progress ---- */

static void PumpMessages(Stub* stub) {
  MSG message;
  /* Drains the queue without blocking. The loop does nothing once stub->progress is NULL, as in
     silent mode, where the dialog never exists. */
  while (stub->progress && PeekMessageW(&message, NULL, 0, 0, PM_REMOVE)) {
    /* IsDialogMessageW gives the modeless dialog its keyboard handling, such as Esc acting as
       Cancel. */
    if (!IsDialogMessageW(stub->progress, &message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

static INT_PTR CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  /* The Stub arrives as WM_INITDIALOG's lParam and is kept in DWLP_USER. Messages before that see
     NULL, which is why the cancel branch tests stub. */
  Stub* stub = (Stub*)GetWindowLongPtrW(window, DWLP_USER);
  WCHAR text[512];
  if (message == WM_INITDIALOG) {
    static const int kItems[] = {0, kControlStatus, kControlWait, IDCANCEL};
    static const UINT kIds[] = {kStringTitle, kStringExtractingSetup, kStringPleaseWait,
                                kStringCancel};
    stub = (Stub*)lParam;
    SetWindowLongPtrW(window, DWLP_USER, (LONG_PTR)stub);
    SetDialogTexts(stub, window, kItems, kIds, 4);
    return TRUE;
  }
  /* Cancel only asks and sets the flag. The dialog stays up until UnpackWithPassword destroys it
     after the sink or Tick stops extraction. */
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && stub) {
    WCHAR title[128];
    Text(stub, kStringTitle, title, 128);
    Text(stub, kStringAskCancel, text, 512);
    if (MessageBoxW(window, text, title, MB_YESNO | MB_ICONQUESTION) == IDYES)
      stub->cancelRequested = 1;
    return TRUE;
  }
  return FALSE;
}

static void ShowProgress(Stub* stub, const SzEntry* entry) {
  WCHAR text[512];
  size_t length, i;
  if (!stub->progress) return;
  /* The prefix is loaded into only 256 units, leaving room for the entry name within the 511-unit
     status text. */
  Text(stub, kStringExtracting, text, 256);
  length = (size_t)lstrlenW(text);
  for (i = 0; i < entry->nameLength && length + 1 < 512; ++i) text[length++] = entry->name[i];
  text[length] = 0;
  SetDlgItemTextW(stub->progress, kControlStatus, text);
  /* Pumping after each update lets the dialog repaint and its Cancel button respond between files. */
  PumpMessages(stub);
}

/* ---- writing entries ---- */

/* stub->path := "\\?\" + folder + "\" + name with '/' turned into '\'; 0 if too long. */
static int EntryPath(Stub* stub, const SzEntry* entry) {
  size_t length, i;
  lstrcpyW(stub->path, L"\\\\?\\");
  lstrcatW(stub->path, stub->folder);
  lstrcatW(stub->path, L"\\");
  length = (size_t)lstrlenW(stub->path);
  /* On failure stub->path holds only the prefix. The caller reports the entry through Fail with
     error 0, which selects kStringCannotWrite. */
  if (length + entry->nameLength + 1 >= kPathUnits) return 0;
  for (i = 0; i < entry->nameLength; ++i)
    stub->path[length + i] = entry->name[i] == '/' ? '\\' : entry->name[i];
  stub->path[length + entry->nameLength] = 0;
  return 1;
}

/* Creates each directory above the entry by cutting the path at every backslash from offset from
   on. Failures are ignored: existing folders are expected, and a real failure surfaces when the
   entry itself is created. */
static void CreateParents(Stub* stub, size_t from) {
  WCHAR* p;
  for (p = stub->path + from; *p; ++p) {
    if (*p != '\\') continue;
    *p = 0;
    CreateDirectoryW(stub->path, NULL);
    *p = '\\';
  }
}

/* Records the message to show and the entry's name, cut to MAX_PATH - 1 units, then returns 1, the
   sink's stop value. ShowUnpackError reads both after SZ_ERROR_WRITE, and error 0 selects
   kStringCannotWrite. */
static int Fail(Stub* stub, const SzEntry* entry, DWORD error) {
  size_t i;
  stub->failedString = (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
                           ? kStringDiskFull
                           : kStringCannotWrite;
  for (i = 0; i < entry->nameLength && i + 1 < MAX_PATH; ++i) stub->failedName[i] = entry->name[i];
  stub->failedName[i] = 0;
  return 1;
}

static int SinkFolder(void* context, const SzEntry* entry) {
  Stub* stub = (Stub*)context;
  /* Skips the 4-unit "\\?\" prefix, the folder and its closing backslash, so no directory at or
     above the private folder is created. For example, folder "C:\T\sfx1" (9 units) gives base 14,
     the first unit of the entry name. */
  size_t base = (size_t)lstrlenW(stub->folder) + 5;
  if (!EntryPath(stub, entry)) return Fail(stub, entry, 0);
  CreateParents(stub, base);
  /* An existing directory is accepted, since CreateParents or an earlier entry may have made it. */
  if (!CreateDirectoryW(stub->path, NULL) && GetLastError() != ERROR_ALREADY_EXISTS) {
    return Fail(stub, entry, GetLastError());
  }
  return 0;
}

static int SinkFile(void* context, const SzEntry* entry, const uint8_t* data, size_t size) {
  Stub* stub = (Stub*)context;
  size_t base = (size_t)lstrlenW(stub->folder) + 5;
  HANDLE file;
  DWORD error = 0;
  /* Cancellation is checked before each file, so it takes effect at the next file. Returning 1
     without Fail leaves failedString 0, and ShowUnpackError reports the cancel because
     cancelRequested is set. */
  ShowProgress(stub, entry);
  if (stub->cancelRequested) return 1;
  if (!EntryPath(stub, entry)) return Fail(stub, entry, 0);
  CreateParents(stub, base);
  file =
      CreateFileW(stub->path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return Fail(stub, entry, GetLastError());
  while (size > 0 && error == 0) {
    /* At most 1 MiB goes per call because WriteFile takes a DWORD count. For example, 2.5 MiB is
       written as 1, 1 and 0.5 MiB. */
    DWORD chunk = size > (1u << 20) ? (1u << 20) : (DWORD)size, written = 0;
    if (!WriteFile(file, data, chunk, &written, NULL) || written != chunk) {
      error = GetLastError();
      /* A short write that leaves no error code still counts as a failure. */
      if (error == 0) error = ERROR_WRITE_FAULT;
    }
    data += chunk;
    size -= chunk;
  }
  /* Set after the last write, which would otherwise update the time. entry->modified is split into
     FILETIME's two halves. */
  if (error == 0 && entry->hasModified) {
    FILETIME time;
    time.dwLowDateTime = (DWORD)entry->modified;
    time.dwHighDateTime = (DWORD)(entry->modified >> 32);
    SetFileTime(file, NULL, NULL, &time);
  }
  /* A failed close is kept as the error only when nothing failed earlier. */
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error != 0) return Fail(stub, entry, error);
  /* Applied after the handle is closed, so a read-only flag cannot affect the writes. Archive
     attribute bits other than these four are dropped. */
  if (entry->hasAttributes) {
    DWORD kept = entry->attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (kept) SetFileAttributesW(stub->path, kept);
  }
  return 0;
}

/* Keeps the progress window answering during a long folder; 1 to stop. */
static int Tick(void* context) {
  Stub* stub = (Stub*)context;
  PumpMessages(stub);
  return stub->cancelRequested;
}

static int Progress(void* context, uint64_t done, uint64_t total) {
  (void)done;
  (void)total;
  /* Byte counts are ignored: progress only keeps the window responsive and offers the same stop
     value as Tick. */
  return Tick(context);
}

/* ---- password ---- */

static INT_PTR CALLBACK PasswordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Stub* stub = (Stub*)GetWindowLongPtrW(window, DWLP_USER);
  if (message == WM_INITDIALOG) {
    static const int kItems[] = {0, kControlPrompt, IDOK, IDCANCEL};
    static const UINT kIds[] = {kStringPasswordTitle, kStringPasswordPrompt, kStringOk,
                                kStringCancel};
    stub = (Stub*)lParam;
    SetWindowLongPtrW(window, DWLP_USER, (LONG_PTR)stub);
    SetDialogTexts(stub, window, kItems, kIds, 4);
    /* Limits typing to 128 units so the text fits the 129-unit read below, terminator included. */
    SendDlgItemMessageW(window, kControlPassword, EM_LIMITTEXT, 128, 0);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    if (LOWORD(wParam) == IDOK) {
      /* The text goes straight into commandLine.password, which Unpack hands to
         SzArchiveSetPassword on the next attempt. */
      int length =
          GetDlgItemTextW(window, kControlPassword, (WCHAR*)stub->commandLine.password, 129);
      stub->commandLine.passwordLength = length > 0 ? (size_t)length : 0;
      /* Set even for an empty entry, so the next attempt tries the empty password rather than
         none. */
      stub->commandLine.hasPassword = 1;
    }
    /* The result, IDOK or IDCANCEL, is what AskPassword compares with IDOK. */
    EndDialog(window, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

/* 1 when the user gave a password, 0 when they cancelled or cannot be asked. */
static int AskPassword(Stub* stub) {
  if (stub->commandLine.silent) return 0;
  /* No owner window: the progress dialog has already been destroyed whenever this runs. */
  return DialogBoxParamW(stub->instance, MAKEINTRESOURCEW(kDialogPassword), NULL, PasswordProc,
                         (LPARAM)stub) == IDOK;
}

/* ---- unpacking and running ---- */

static SzResult Unpack(Stub* stub, const uint8_t* archive, size_t size) {
  /* Each call opens the archive afresh from the mapped bytes, so a retry with a new password
     re-reads the header. SzArchiveFree wipes the derived key whatever the result. */
  SzArchive a;
  SzResult result;
  SzSink sink;
  SzArchiveInit(&a, archive, size);
  /* The tick callback lets the decoder pump messages and stop on cancel inside long folders,
     between sink calls. */
  a.tick = Tick;
  a.tickContext = stub;
  if (stub->commandLine.hasPassword) {
    SzArchiveSetPassword(&a, stub->commandLine.password, stub->commandLine.passwordLength);
  }
  sink.context = stub;
  sink.folder = SinkFolder;
  sink.file = SinkFile;
  sink.progress = Progress;
  result = SzArchiveOpen(&a);
  /* Extraction runs only after the header was read successfully. */
  if (result == SZ_OK) result = SzArchiveExtract(&a, &sink);
  SzArchiveFree(&a);
  return result;
}

/* Maps a failed SzResult to one message. Any code not listed, such as a CRC or data error, is
   shown as a damaged archive. */
static void ShowUnpackError(Stub* stub, SzResult result) {
  if (stub->cancelRequested) result = SZ_ERROR_CANCELLED; /* the sink stopped on request */
  switch (result) {
    case SZ_ERROR_WRITE:
      ShowError(stub, (UINT)stub->failedString,
                stub->failedString == kStringCannotWrite ? stub->failedName : NULL);
      break;
    case SZ_ERROR_CANCELLED:
      ShowError(stub, kStringCancelled, NULL);
      break;
    case SZ_ERROR_NO_ARCHIVE:
      ShowError(stub, kStringNoArchive, NULL);
      break;
    case SZ_ERROR_PASSWORD:
    case SZ_ERROR_NEED_PASSWORD:
      ShowError(stub, kStringWrongPassword, NULL);
      break;
    default:
      ShowError(stub, kStringDamaged, NULL);
  }
}

/* Unpacks into a fresh private folder, asking again for the password while it is wrong. */
static int UnpackWithPassword(Stub* stub, const uint8_t* archive, size_t size) {
  for (;;) {
    SzResult result;
    /* Each pass starts clean: failedString is reset, a new private folder is created and a new
       progress dialog is shown. */
    stub->failedString = 0;
    if (!CreatePrivateFolder(stub)) {
      ShowError(stub, kStringNoFolder, NULL);
      return 0;
    }
    if (!stub->commandLine.silent) {
      stub->progress = CreateDialogParamW(stub->instance, MAKEINTRESOURCEW(kDialogProgress), NULL,
                                          ProgressProc, (LPARAM)stub);
    }
    result = Unpack(stub, archive, size);
    if (stub->progress) DestroyWindow(stub->progress);
    stub->progress = NULL;
    if (result == SZ_OK) return 1;
    /* A failed pass removes its folder before deciding whether to retry, so each retry unpacks
       into a different folder. */
    RemovePrivateFolder(stub);
    /* SZ_ERROR_NEED_PASSWORD goes straight to the dialog, while SZ_ERROR_PASSWORD shows
       kStringWrongPassword first. In silent mode both reach ShowUnpackError, which then shows
       nothing. */
    if (result == SZ_ERROR_NEED_PASSWORD && !stub->commandLine.silent) {
      if (AskPassword(stub)) continue;
      return 0; /* the user cancelled: nothing to report */
    }
    if (result == SZ_ERROR_PASSWORD && !stub->commandLine.silent) {
      ShowError(stub, kStringWrongPassword, NULL);
      if (AskPassword(stub)) continue;
      return 0;
    }
    ShowUnpackError(stub, result);
    return 0;
  }
}

/* Runs folder\program with the arguments handed on and waits for it; 0 when it
   cannot be started, else 1 with its exit code in *code. */
static int RunSetup(Stub* stub, const WCHAR* program, DWORD* code) {
  /* The 8 extra units cover the two quotes, backslash, space and terminator. */
  size_t length = (size_t)lstrlenW(stub->folder) + (size_t)lstrlenW(program) +
                  (size_t)lstrlenW((const WCHAR*)stub->commandLine.passOn) + 8;
  WCHAR* line = (WCHAR*)HeapAlloc(GetProcessHeap(), 0, length * sizeof(WCHAR));
  STARTUPINFOW startup;
  PROCESS_INFORMATION process;
  int started;
  WCHAR* p;
  if (!line) return 0;
  lstrcpyW(line, L"\"");
  lstrcatW(line, stub->folder);
  lstrcatW(line, L"\\");
  /* p marks where program starts, so only its '/' separators become backslashes and the folder is
     left as it is. */
  p = line + lstrlenW(line);
  lstrcatW(line, program);
  for (; *p; ++p) {
    if (*p == '/') *p = '\\';
  }
  lstrcatW(line, L"\"");
  /* passOn is appended after one space, unchanged. */
  if (stub->commandLine.passOn[0]) {
    lstrcatW(line, L" ");
    lstrcatW(line, (const WCHAR*)stub->commandLine.passOn);
  }
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  /* The private folder is the working directory, so relative paths used by the setup resolve
     inside it. */
  started =
      CreateProcessW(NULL, line, NULL, NULL, FALSE, 0, NULL, stub->folder, &startup, &process);
  /* The command-line buffer is only needed during CreateProcessW, so it is freed before the wait. */
  HeapFree(GetProcessHeap(), 0, line);
  if (!started) return 0;
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  /* If the exit code cannot be read, the stub's own failure code is returned instead. */
  if (!GetExitCodeProcess(process.hProcess, code)) *code = kExitFailure;
  CloseHandle(process.hProcess);
  return 1;
}

/* The program to run, from the configuration's UTF-8; NULL when missing or unsafe. */
static WCHAR* RunProgram(const SfxConfig* config) {
  int units;
  WCHAR* program;
  /* Names over 4096 bytes are refused, which bounds the allocation. */
  if (!config->runProgram || config->runProgramLength == 0 || config->runProgramLength > 4096)
    return NULL;
  /* Two passes: the first sizes and the second fills. The explicit length converts no terminator,
     so one extra unit is added for it. */
  units = MultiByteToWideChar(CP_UTF8, 0, (const char*)config->runProgram,
                              (int)config->runProgramLength, NULL, 0);
  if (units <= 0) return NULL;
  program = (WCHAR*)HeapAlloc(GetProcessHeap(), 0, ((size_t)units + 1) * sizeof(WCHAR));
  if (!program) return NULL;
  MultiByteToWideChar(CP_UTF8, 0, (const char*)config->runProgram, (int)config->runProgramLength,
                      program, units);
  program[units] = 0;
  /* Names that fail SzNameIsSafe are freed and give NULL. */
  if (!SzNameIsSafe((const uint16_t*)program, (size_t)units)) {
    HeapFree(GetProcessHeap(), 0, program);
    return NULL;
  }
  return program;
}

/* Maps the running executable read-only; the archive inside can be large. */
static const BYTE* MapOwnFile(DWORD* size) {
  WCHAR path[MAX_PATH + 1];
  HANDLE file, mapping;
  const BYTE* view;
  DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH + 1);
  /* A result above MAX_PATH means the path was truncated. */
  if (length == 0 || length > MAX_PATH) return NULL;
  file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
  if (file == INVALID_HANDLE_VALUE) return NULL;
  *size = GetFileSize(file, NULL);
  /* A zero-length file yields NULL, since a mapping of size 0 cannot be created. */
  mapping = *size ? CreateFileMappingW(file, NULL, PAGE_READONLY, 0, 0, NULL) : NULL;
  CloseHandle(file);
  if (!mapping) return NULL;
  view = (const BYTE*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  /* The view stays valid after both handles are closed; the caller unmaps it. */
  CloseHandle(mapping);
  return view;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  Stub stub;
  DWORD size = 0, end;
  const BYTE* self;
  SfxConfig config;
  WCHAR* program;
  DWORD code = kExitFailure;
  (void)previous;
  (void)commandLine;
  (void)show;
  /* Parsing comes first because the silent flag governs every later message. Then the image is
     mapped, its configuration read and the archive unpacked. */
  ZeroMemory(&stub, sizeof stub);
  stub.instance = instance;
  if (!SfxParseCommandLine((const uint16_t*)GetCommandLineW(), &stub.commandLine))
    return kExitFailure;
  stub.path = (WCHAR*)HeapAlloc(GetProcessHeap(), 0, kPathUnits * sizeof(WCHAR));
  self = MapOwnFile(&size);
  /* end == 0 is treated like a missing archive. */
  end = self ? ImageEnd(self, size) : 0;
  if (!stub.path || end == 0 || !SfxReadConfig(self, size, end, &config)) {
    ShowError(&stub, kStringNoArchive, NULL);
    return kExitFailure;
  }
  program = RunProgram(&config);
  if (!program) {
    ShowError(&stub, kStringNoArchive, NULL);
    return kExitFailure;
  }
  /* The archive runs from archiveOffset to the end of the file. */
  if (!UnpackWithPassword(&stub, self + config.archiveOffset, size - config.archiveOffset))
    return kExitFailure;
  /* Unmapped only after Unpack, which reads the archive from this view. */
  UnmapViewOfFile(self);
  if (!RunSetup(&stub, program, &code)) ShowError(&stub, kStringCannotStart, NULL);
  RemovePrivateFolder(&stub);
  /* code keeps kExitFailure when the setup could not be started. */
  return (int)code;
}
