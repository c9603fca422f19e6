/* The libmsi database behind an open wrapper handle, for a caller that runs statements of
 * its own on it (the extension library, on behalf of command plug-ins). */
#ifndef ZIV_LIBS_MSIDBWRAP_MSIDBWRAP_OPEN_DATABASE_H
#define ZIV_LIBS_MSIDBWRAP_MSIDBWRAP_OPEN_DATABASE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _LibmsiDatabase LibmsiDatabase;

/* Borrowed: valid until the handle is closed; the caller takes no reference. Null when
 * no database is open under the handle. codepage (may be null) receives the Windows code
 * page the database's texts must fit (0: any text). */
LibmsiDatabase* MSIDBWrap_BorrowOpenDatabase(uint32_t database, int32_t* codepage);

#ifdef __cplusplus
}
#endif

#endif /* ZIV_LIBS_MSIDBWRAP_MSIDBWRAP_OPEN_DATABASE_H */
