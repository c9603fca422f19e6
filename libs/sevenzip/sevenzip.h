/* The archive library: creates, extracts and lists 7z archives by running the 7-Zip
   program. C-callable; results are codes, nothing is thrown across this boundary. */
#ifndef ZIV_LIBS_SEVENZIP_SEVENZIP_H
#define ZIV_LIBS_SEVENZIP_SEVENZIP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Registry key and value that name the folder holding the 7-Zip program ("7zz"). */
#define VEL_CODEC_REGISTRY_KEY "HKEY_CURRENT_USER\\SOFTWARE\\Korvantis\\Quillmark\\Seven Zip"
#define VEL_CODEC_REGISTRY_VALUE "Path"
#define VEL_PROGRAM_NAME "7zz"
#define VEL_PROGRAM_PACKAGE "7zip"

/* A list of zero-terminated 8-bit strings. */
typedef struct VelItemList {
  const char* const* items;
  int32_t count;
} VelItemList;

/* One item of a listing: 48 bytes. */
typedef struct VelListEntry {
  const char* path;   /* offset 0: the item's path inside the archive, '/'-separated */
  int64_t size;       /* offset 8: unpacked size in bytes */
  int64_t packedSize; /* offset 16: packed size of the item's block (0 when shared) */
  uint32_t crc;       /* offset 24: CRC-32 of the data (0 when none) */
  uint32_t flags;     /* offset 28: VEL_ENTRY_* bits */
  int64_t modified;   /* offset 32: Windows file time (100 ns since 1601, UTC) */
  int32_t attributes; /* offset 40: Windows attribute bits */
  int32_t reserved;
} VelListEntry;

#define VEL_ENTRY_FOLDER 1u
#define VEL_ENTRY_ENCRYPTED 2u

/* Current item, bytes done, bytes in total; answer non-zero to go on, 0 to cancel.
   Called once 7-Zip has named its first item, then on every change and at least every
   200 ms while it works (so a cancel is noticed during long items). */
typedef int32_t (*VelProgressCallback)(const char* item, int64_t done, int64_t total);
/* Items done and items in total; answer non-zero to go on, 0 to cancel. */
typedef int32_t (*VelCountCallback)(int32_t done, int32_t total);
/* Called when 7-Zip asks for a password: copy a zero-terminated password of at most
   size - 1 bytes into buffer and answer 1, or answer 0 when there is none. */
typedef int32_t (*VelPasswordCallback)(char* buffer, int32_t size);
/* Called once, with the first target file that already exists; the answer
   (VEL_OVERWRITE_*) applies to every existing file of the extraction. */
typedef int32_t (*VelOverwriteCallback)(const char* existingPath);

/* CreateArchive mode */
#define VEL_CREATE_NEW 0    /* a new archive; an existing file at the path is replaced */
#define VEL_CREATE_UPDATE 1 /* add to (or replace items of) an existing archive */
/* Archive formats */
#define VEL_FORMAT_DEFAULT 0 /* listing: a 7z archive, also one behind an executable stub */
#define VEL_FORMAT_7Z 2
/* OpenListArchive flags */
#define VEL_LIST_FILES_ONLY 1
/* Overwrite answers */
#define VEL_OVERWRITE_SKIP 1
#define VEL_OVERWRITE_RENAME_NEW 2
#define VEL_OVERWRITE_RENAME_EXISTING 3
#define VEL_OVERWRITE_ALL 4

#define VEL_PASSWORD_BUFFER_SIZE 1024

/* Error codes returned by GetLastArchiveError. */
#define VEL_ERROR_ARCHIVE_NOT_FOUND 1001
#define VEL_ERROR_ILLEGAL_WILDCARD_PATH 1002
#define VEL_ERROR_CANNOT_OPEN 1003
#define VEL_ERROR_HANDLER_MISSING 1004
#define VEL_ERROR_PROPERTY 1005
#define VEL_ERROR_UNKNOWN_TYPE 1006
#define VEL_ERROR_BAD_PARAMETER 1007
#define VEL_ERROR_EMPTY_PATH 1008
#define VEL_ERROR_BAD_ARCHIVE_NAME 1009
#define VEL_ERROR_CANNOT_DELETE 1010
#define VEL_ERROR_TEMP_FILE 1011
#define VEL_ERROR_NOT_UPDATABLE 1012
#define VEL_ERROR_OUTPUT_FOLDER 1013
#define VEL_ERROR_CANCELLED 1014
#define VEL_ERROR_CORRUPT 1015
#define VEL_ERROR_SFX_MODULE 1016
#define VEL_ERROR_PATH_CONFLICT 1017
#define VEL_ERROR_FILE_OPEN 1050
#define VEL_ERROR_UNSUPPORTED_METHOD 1051
#define VEL_ERROR_CRC 1052
#define VEL_ERROR_DATA 1053
#define VEL_ERROR_GENERAL 1054
#define VEL_ERROR_RENAME 1055
#define VEL_ERROR_MOVE_DELETE 1056

/* Creates a 7z archive from recursive folder masks (items stored relative to the mask's
   folder) and single files (stored under their names). switches: 7-Zip method switches
   ("-m..." only). password: empty or NULL for none, else AES-256 encryption.
   reserved must be 0. Non-zero on success; on failure no archive is left at the path
   (VEL_CREATE_NEW). */
int32_t CreateArchive(const char* archivePath, int32_t mode, VelItemList folderMasks,
                      VelItemList files, int32_t format, const char* switches, const char* password,
                      VelProgressCallback progress, VelCountCallback counts, int32_t reserved);

/* Extracts the named items (all items when the list is empty) into targetFolder.
   withPaths: 1 keeps folder names, 0 puts every file directly into the target.
   keepBroken: 1 keeps files whose data failed its check, 0 removes them.
   The password is used when 7-Zip asks for one; passwordCallback when that is empty. */
int32_t ExtractArchive(const char* archivePath, int32_t withPaths, const char* targetFolder,
                       VelItemList names, int32_t keepBroken, const char* password,
                       VelPasswordCallback passwordCallback, VelProgressCallback progress,
                       VelCountCallback counts, VelOverwriteCallback overwrite);

/* Lists the items of an archive. A non-zero result is a handle that owns *entries until
   CloseListArchive. reserved1 and reserved2 must be 0. */
intptr_t OpenListArchive(const char* archivePath, int32_t format,
                         VelPasswordCallback passwordCallback, int32_t flags, int32_t reserved1,
                         int32_t reserved2, const char* password, VelListEntry** entries,
                         int32_t* count);
void CloseListArchive(intptr_t handle);

/* The same three calls with every callback given the caller's context, so a caller can
   find its own state without keeping any of its own between the call and the callback.
   A null member is a callback not given. */
typedef struct VelCallbacks {
  void* context;
  int32_t (*progress)(void* context, const char* item, int64_t done, int64_t total);
  int32_t (*counts)(void* context, int32_t done, int32_t total);
  int32_t (*password)(void* context, char* buffer, int32_t size);
  int32_t (*overwrite)(void* context, const char* existingPath);
} VelCallbacks;

int32_t CreateArchiveWithContext(const char* archivePath, int32_t mode, VelItemList folderMasks,
                                 VelItemList files, int32_t format, const char* switches,
                                 const char* password, const VelCallbacks* callbacks,
                                 int32_t reserved);
/* A new 7z archive whose folder masks below baseFolder keep their folder's path from
   baseFolder in the items' names (a mask of the base's "data" folder stores "data/..."), so the
   archive unpacks into the layout of baseFolder. Masks elsewhere and files as CreateArchive. */
int32_t CreateArchiveBelowWithContext(const char* archivePath, const char* baseFolder,
                                      VelItemList folderMasks, VelItemList files,
                                      const char* switches, const char* password,
                                      const VelCallbacks* callbacks);
int32_t ExtractArchiveWithContext(const char* archivePath, int32_t withPaths,
                                  const char* targetFolder, VelItemList names, int32_t keepBroken,
                                  const char* password, const VelCallbacks* callbacks);
intptr_t OpenListArchiveWithContext(const char* archivePath, int32_t format, int32_t flags,
                                    const char* password, const VelCallbacks* callbacks,
                                    VelListEntry** entries, int32_t* count);

/* Full path of the 7-Zip program the calls run (the one in the recorded folder, else the
   one in PATH), copied zero-terminated into buffer. 0 when there is none or it does not
   fit. */
int32_t GetArchiveProgramPath(char* buffer, int32_t size);

/* Code of the last failure on the calling thread (0 after a success). */
int32_t GetLastArchiveError(void);
/* Further detail of the last failure (7-Zip's own message, or the missing program);
   empty when there is none. Valid until the next call on the same thread. */
const char* GetLastArchiveErrorDetail(void);

#ifdef __cplusplus
}
#endif

#endif
