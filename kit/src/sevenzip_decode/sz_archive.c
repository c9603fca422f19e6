/*
 * Reads a 7z archive held in memory. SzArchiveOpen checks the 32-byte start header and its CRC,
 * then copies the next header out. While that header is an encoded header, it is replaced by what
 * its first folder decodes to, up to four levels, before SzReadHeader parses the plain header into
 * the archive. SzArchiveInit must come first and SzArchiveSetPassword before SzArchiveOpen.
 * SzArchiveFree releases the header, entry tables and stream info and wipes the derived key.
 */
#include "sz_archive.h"

#include <stdlib.h>
#include <string.h>

#include "sz_crc.h"
#include "sz_folder.h"
#include "sz_header.h"

static const uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
/* An encoded header may itself be encoded; 7-Zip writes one level. */
#define kMaxHeaderLevels 4

static uint32_t Get32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint64_t Get64(const uint8_t* p) { return Get32(p) | ((uint64_t)Get32(p + 4) << 32); }

void SzArchiveInit(SzArchive* a, const uint8_t* data, size_t size) {
  memset(a, 0, sizeof *a);
  a->data = data;
  a->size = size;
}

void SzArchiveSetPassword(SzArchive* a, const uint16_t* password, size_t length) {
  a->password = password;
  a->passwordLength = length;
  /* A new password invalidates any key derived from the previous one. */
  a->keyValid = 0;
}

void SzArchiveFree(SzArchive* a) {
  SzStreamsFree(&a->streams);
  free(a->header);
  free(a->entries);
  free(a->names);
  a->header = NULL;
  a->entries = NULL;
  a->names = NULL;
  a->numEntries = 0;
  /* The derived key is zeroed so it does not outlive the archive. */
  memset(a->key, 0, sizeof a->key);
  a->keyValid = 0;
}

/* Replaces the header with what its first folder decodes to. */
static SzResult DecodeHeader(SzArchive* a, SzReader* r) {
  SzStreams streams;
  SzBuffer decoded;
  SzResult result;
  memset(&streams, 0, sizeof streams);
  result = SzReadStreamsInfo(r, &streams, a->size);
  if (result == SZ_OK && streams.numFolders == 0) result = SZ_ERROR_DATA;
  /* Only folder 0 is decoded, and its first substream CRC, when present, checks the result. */
  if (result == SZ_OK) result = SzFolderDecode(a, &streams, 0, &decoded);
  if (result == SZ_OK && streams.numSubstreams > 0 && streams.substreamHasCrc[0] &&
      SzCrc(decoded.data, decoded.size) != streams.substreamCrcs[0]) {
    /* For an encrypted folder, a CRC mismatch is reported as a wrong password rather than damage. */
    result = SzFolderIsEncrypted(&streams.folders[0]) ? SZ_ERROR_PASSWORD : SZ_ERROR_CRC;
  }
  SzStreamsFree(&streams);
  if (result != SZ_OK) return result;
  /* Decoded data the buffer does not own is copied so a->header can own and later free it.
     Allocating at least one byte keeps an empty result non-NULL. */
  if (!decoded.owned) {
    uint8_t* copy = (uint8_t*)malloc(decoded.size ? decoded.size : 1);
    if (!copy) return SZ_ERROR_MEMORY;
    memcpy(copy, decoded.data, decoded.size);
    decoded.owned = copy;
  }
  free(a->header);
  a->header = decoded.owned;
  a->headerSize = decoded.size;
  return SZ_OK;
}

SzResult SzArchiveOpen(SzArchive* a) {
  uint64_t nextOffset, nextSize;
  int level;
  if (a->size < 32 || memcmp(a->data, kSignature, 6) != 0) return SZ_ERROR_NO_ARCHIVE;
  if (a->data[6] != 0) return SZ_ERROR_UNSUPPORTED;
  /* The start-header CRC covers bytes 12 to 31: the next header's offset, size and CRC. */
  if (SzCrc(a->data + 12, 20) != Get32(a->data + 8)) return SZ_ERROR_CRC;
  nextOffset = Get64(a->data + 12);
  nextSize = Get64(a->data + 20);
  if (nextSize == 0) return SZ_OK; /* an archive with no entries */
  /* Written as subtractions so the sum cannot overflow. For example, size 1000 with offset 900
     allows at most 68 bytes, so a size of 100 is rejected. */
  if (nextOffset > a->size - 32 || nextSize > a->size - 32 - nextOffset) return SZ_ERROR_DATA;
  if (SzCrc(a->data + 32 + nextOffset, (size_t)nextSize) != Get32(a->data + 28))
    return SZ_ERROR_CRC;
  a->header = (uint8_t*)malloc((size_t)nextSize);
  if (!a->header) return SZ_ERROR_MEMORY;
  memcpy(a->header, a->data + 32 + nextOffset, (size_t)nextSize);
  a->headerSize = (size_t)nextSize;
  /* Each level either parses a plain header and returns, or strips one encoded layer. More than
     four encoded layers are refused. */
  for (level = 0; level < kMaxHeaderLevels; ++level) {
    SzReader r;
    uint64_t id;
    SzResult result;
    r.data = a->header;
    r.size = a->headerSize;
    r.pos = 0;
    result = SzReadNumber(&r, &id);
    if (result != SZ_OK) return result;
    if (id == kIdHeader) return SzReadHeader(&r, a);
    if (id != kIdEncodedHeader) return SZ_ERROR_DATA;
    result = DecodeHeader(a, &r);
    if (result != SZ_OK) return result;
  }
  return SZ_ERROR_UNSUPPORTED;
}
