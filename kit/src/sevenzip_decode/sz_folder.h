/* Decoding one folder: its coders (Copy, LZMA, BCJ, BCJ2, AES) bound into a tree,
   fed by packed streams, into one unpacked buffer. */
#ifndef SZ_FOLDER_H
#define SZ_FOLDER_H

#include "sz_archive.h"

/* Bytes a coder produced: either a view into the archive or a buffer it owns. */
typedef struct SzBuffer {
  const uint8_t* data;
  size_t size;
  uint8_t* owned;
} SzBuffer;

/* Largest folder unpacked when the caller sets no limit. */
#define SZ_DEFAULT_MAX_FOLDER_SIZE ((uint64_t)0x60000000)

/* Decodes folder `index` of streams and checks its CRC. Errors inside an encrypted
   folder are reported as SZ_ERROR_PASSWORD: a wrong key yields garbage. */
SzResult SzFolderDecode(SzArchive* archive, const SzStreams* streams, size_t index, SzBuffer* out);
int SzFolderIsEncrypted(const SzFolder* folder);
void SzBufferFree(SzBuffer* buffer);

#endif
