/* The Windows Installer database calls the build makes (database, view, record and stream),
 * as a small handle-based C interface over libmsi. Results are the installer's codes. */
#ifndef ZIV_LIBS_MSI_MSI_H
#define ZIV_LIBS_MSI_MSI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t MSIHANDLE;

enum {
  MSI_ERROR_SUCCESS = 0,
  MSI_ERROR_INVALID_HANDLE = 6,
  MSI_ERROR_INVALID_PARAMETER = 87,
  MSI_ERROR_OPEN_FAILED = 110,
  MSI_ERROR_MORE_DATA = 234,
  MSI_ERROR_NO_MORE_ITEMS = 259,
  MSI_ERROR_BAD_QUERY_SYNTAX = 1615,
  MSI_ERROR_FUNCTION_FAILED = 1627,
  MSI_ERROR_CALL_NOT_IMPLEMENTED = 120
};

/* Open modes; MSIDBOPEN_PATCHFILE may be added to any of them. */
enum {
  MSIDBOPEN_READONLY = 0,
  MSIDBOPEN_TRANSACT = 1,
  MSIDBOPEN_DIRECT = 2,
  MSIDBOPEN_CREATE = 3,
  MSIDBOPEN_CREATEDIRECT = 4,
  MSIDBOPEN_PATCHFILE = 0x20
};

enum { MSIMODIFY_UPDATE = 2 };

#define MSI_NULL_INTEGER ((int32_t)0x80000000)

uint32_t MsiOpenDatabaseA(const char* path, uintptr_t persist, MSIHANDLE* database);
uint32_t MsiDatabaseOpenViewA(MSIHANDLE database, const char* query, MSIHANDLE* view);
uint32_t MsiDatabaseCommit(MSIHANDLE database);
/* record may be 0: a statement without parameters. */
uint32_t MsiViewExecute(MSIHANDLE view, MSIHANDLE record);
uint32_t MsiViewFetch(MSIHANDLE view, MSIHANDLE* record);
/* Only MSIMODIFY_UPDATE of a fetched `_Streams` row is carried out. */
uint32_t MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record);
uint32_t MsiViewClose(MSIHANDLE view);
uint32_t MsiCloseHandle(MSIHANDLE handle);

MSIHANDLE MsiCreateRecord(uint32_t fieldCount);
uint32_t MsiRecordSetStringA(MSIHANDLE record, uint32_t field, const char* value);
uint32_t MsiRecordSetInteger(MSIHANDLE record, uint32_t field, int32_t value);
/* size: in, the buffer's characters; out, the text's length without the terminating zero.
 * MSI_ERROR_MORE_DATA when the buffer is too small (or absent); the text is cut short. */
uint32_t MsiRecordGetStringA(MSIHANDLE record, uint32_t field, char* buffer, uint32_t* size);
/* Reads on from where the last read of the field stopped. Without a buffer, size receives
 * the bytes that remain. */
uint32_t MsiRecordReadStream(MSIHANDLE record, uint32_t field, char* buffer, uint32_t* size);
uint32_t MsiRecordSetStreamA(MSIHANDLE record, uint32_t field, const char* filePath);

#ifdef __cplusplus
}
#endif

#endif
