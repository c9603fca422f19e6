/* Extraction: every name checked first, then the folders decoded in archive order
   and each entry handed to the caller's sink with its CRC verified. */
#include <stdlib.h>
#include <string.h>

#include "sz_archive.h"
#include "sz_crc.h"
#include "sz_folder.h"
#include "sz_path.h"

typedef struct Cursor {
  size_t folder;    /* next folder to decode */
  SzBuffer buffer;  /* the folder being read */
  size_t offset;    /* next unread byte of it */
  uint32_t left;    /* its substreams not yet handed out */
  size_t substream; /* index of the next substream */
  int encrypted;
} Cursor;

static SzResult NextFolder(SzArchive* a, Cursor* c) {
  const SzStreams* s = &a->streams;
  SzResult result;
  SzBufferFree(&c->buffer);
  while (c->folder < s->numFolders && s->folders[c->folder].numSubstreams == 0) ++c->folder;
  if (c->folder >= s->numFolders) return SZ_ERROR_DATA;
  result = SzFolderDecode(a, s, c->folder, &c->buffer);
  if (result != SZ_OK) return result;
  c->encrypted = SzFolderIsEncrypted(&s->folders[c->folder]);
  c->left = s->folders[c->folder].numSubstreams;
  c->substream = s->folders[c->folder].firstSubstream;
  c->offset = 0;
  ++c->folder;
  return SZ_OK;
}

SzResult SzArchiveExtract(SzArchive* a, const SzSink* sink) {
  Cursor c;
  SzResult result = SZ_OK;
  uint64_t total = 0, done = 0;
  size_t i;
  for (i = 0; i < a->numEntries; ++i) {
    const SzEntry* e = &a->entries[i];
    if (e->isAnti) continue;
    if (!SzNameIsSafe(e->name, e->nameLength)) return SZ_ERROR_UNSAFE_NAME;
    total += e->size;
  }
  memset(&c, 0, sizeof c);
  for (i = 0; i < a->numEntries && result == SZ_OK; ++i) {
    const SzEntry* e = &a->entries[i];
    if (e->isAnti) continue;
    if (!e->hasStream) {
      if (e->isFolder ? sink->folder(sink->context, e) : sink->file(sink->context, e, NULL, 0)) {
        result = SZ_ERROR_WRITE;
      }
      continue;
    }
    if (c.left == 0) {
      result = NextFolder(a, &c);
      if (result != SZ_OK) break;
    }
    if (e->size > c.buffer.size - c.offset) {
      result = SZ_ERROR_DATA;
      break;
    }
    if (a->streams.substreamHasCrc[c.substream] &&
        SzCrc(c.buffer.data + c.offset, (size_t)e->size) != a->streams.substreamCrcs[c.substream]) {
      result = c.encrypted && a->password ? SZ_ERROR_PASSWORD : SZ_ERROR_CRC;
      break;
    }
    if (sink->file(sink->context, e, c.buffer.data + c.offset, (size_t)e->size)) {
      result = SZ_ERROR_WRITE;
      break;
    }
    c.offset += (size_t)e->size;
    ++c.substream;
    --c.left;
    done += e->size;
    if (sink->progress && sink->progress(sink->context, done, total)) result = SZ_ERROR_CANCELLED;
  }
  SzBufferFree(&c.buffer);
  return result;
}
