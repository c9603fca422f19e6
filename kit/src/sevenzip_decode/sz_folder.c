/*
 * Decodes one folder by recursion from its main coder. Each coder first fetches its in-streams,
 * which are either another coder's output or a view of a packed stream inside the archive. It then
 * runs its method into an SzBuffer. A buffer either borrows archive bytes (owned is NULL) or owns
 * heap memory. Ownership passes to out by clearing in[i].owned, so the freeing loop at the end
 * releases only what was not handed on. Context carries the archive, the stream tables, the folder
 * and the size limit through the recursion.
 */
#include "sz_folder.h"

#include <stdlib.h>
#include <string.h>

#include "sz_bcj.h"
#include "sz_crc.h"
#include "sz_crypto.h"
#include "sz_lzma.h"

enum {
  kMethodCopy = 0x00,
  kMethodLzma = 0x030101,
  kMethodBcj = 0x03030103,
  kMethodBcj2 = 0x0303011B,
  kMethodAes = 0x06F10701
};

typedef struct Context {
  SzArchive* archive;
  const SzStreams* streams;
  const SzFolder* folder;
  uint64_t limit;
} Context;

/* owned is NULL for views, and the fields are reset, so a repeated call frees nothing more. */
void SzBufferFree(SzBuffer* b) {
  free(b->owned);
  b->owned = NULL;
  b->data = NULL;
  b->size = 0;
}

int SzFolderIsEncrypted(const SzFolder* f) {
  unsigned i;
  for (i = 0; i < f->numCoders; ++i) {
    if (f->coders[i].method == kMethodAes) return 1;
  }
  return 0;
}

static SzResult DecodeCoder(Context* c, unsigned coder, SzBuffer* out, unsigned depth);

static SzResult InStream(Context* c, unsigned in, SzBuffer* b, unsigned depth) {
  const SzFolder* f = c->folder;
  size_t pack;
  uint64_t offset;
  /* An in-stream fed by another coder is decoded recursively. depth + 1 is checked against
     SZ_MAX_CODERS in DecodeCoder. */
  if (f->inFromCoder[in] >= 0) return DecodeCoder(c, (unsigned)f->inFromCoder[in], b, depth + 1);
  if (f->inFromPack[in] < 0) return SZ_ERROR_DATA;
  pack = f->firstPackStream + (size_t)f->inFromPack[in];
  if (pack >= c->streams->numPackStreams) return SZ_ERROR_DATA;
  /* Pack offsets count from the end of the 32-byte signature header, and archive data starts at
     the signature. */
  offset = 32 + c->streams->packOffsets[pack];
  /* The check is written as subtraction so the sum cannot overflow. */
  if (offset > c->archive->size || c->streams->packSizes[pack] > c->archive->size - offset)
    return SZ_ERROR_DATA;
  b->data = c->archive->data + offset;
  b->size = (size_t)c->streams->packSizes[pack];
  b->owned = NULL;
  return SZ_OK;
}

static SzResult Allocate(SzBuffer* b, size_t size) {
  /* Asking for at least one byte keeps a zero-sized buffer from looking like a failed allocation. */
  b->owned = (uint8_t*)malloc(size ? size : 1);
  if (!b->owned) return SZ_ERROR_MEMORY;
  b->data = b->owned;
  b->size = size;
  return SZ_OK;
}

/* Filters work in place: a view into the archive gets copied first. */
static SzResult MakeWritable(SzBuffer* b) {
  SzBuffer copy;
  /* A buffer this coder chain already owns is modified directly. */
  if (b->owned) return SZ_OK;
  if (Allocate(&copy, b->size) != SZ_OK) return SZ_ERROR_MEMORY;
  memcpy(copy.owned, b->data, b->size);
  *b = copy;
  return SZ_OK;
}

/* The number of in-streams each method takes; 0 marks a method this decoder does not know. */
static unsigned ExpectedInputs(uint32_t method) {
  switch (method) {
    case kMethodCopy:
    case kMethodLzma:
    case kMethodBcj:
    case kMethodAes:
      return 1;
    case kMethodBcj2:
      return 4;
    default:
      return 0;
  }
}

static SzResult DecodeCoder(Context* c, unsigned index, SzBuffer* out, unsigned depth) {
  const SzCoder* coder = &c->folder->coders[index];
  SzBuffer in[4];
  SzResult result = SZ_OK;
  unsigned i, inputs = ExpectedInputs(coder->method);
  size_t size;
  if (depth > SZ_MAX_CODERS) return SZ_ERROR_DATA;
  if (inputs == 0 || inputs != coder->numIn) return SZ_ERROR_UNSUPPORTED;
  /* The unpack size must respect the folder limit and fit in size_t before it is used to allocate. */
  if (coder->unpackSize > c->limit || coder->unpackSize > (uint64_t)(size_t)-1)
    return SZ_ERROR_LIMIT;
  size = (size_t)coder->unpackSize;
  memset(in, 0, sizeof in);
  for (i = 0; i < inputs && result == SZ_OK; ++i)
    result = InStream(c, coder->firstIn + i, &in[i], depth);

  if (result == SZ_OK) {
    switch (coder->method) {
      case kMethodCopy:
        if (in[0].size != size) {
          result = SZ_ERROR_DATA;
          break;
        }
        *out = in[0];
        in[0].owned = NULL;
        break;
      case kMethodLzma:
        result = Allocate(out, size);
        if (result == SZ_OK) {
          result = SzLzmaDecode(coder->props, coder->propsSize, in[0].data, in[0].size, out->owned,
                                size, c->archive->tick, c->archive->tickContext);
        }
        break;
      case kMethodBcj:
        if (in[0].size != size) {
          result = SZ_ERROR_DATA;
          break;
        }
        result = MakeWritable(&in[0]);
        if (result != SZ_OK) break;
        SzBcjX86Decode(in[0].owned, size);
        *out = in[0];
        in[0].owned = NULL;
        break;
      case kMethodBcj2:
        result = Allocate(out, size);
        if (result == SZ_OK) {
          result = SzBcj2Decode(in[0].data, in[0].size, in[1].data, in[1].size, in[2].data,
                                in[2].size, in[3].data, in[3].size, out->owned, size);
        }
        break;
      case kMethodAes:
        /* AES input is padded to whole blocks, so it must be between size and size + 15 bytes. For
           example, size 100 accepts only 112. */
        if (in[0].size < size || in[0].size - size >= 16) {
          result = SZ_ERROR_DATA;
          break;
        }
        result = MakeWritable(&in[0]);
        if (result == SZ_OK)
          result =
              SzAesCoderDecode(c->archive, coder->props, coder->propsSize, in[0].owned, in[0].size);
        if (result != SZ_OK) break;
        *out = in[0];
        /* The padding is dropped by shortening size, not by copying. */
        out->size = size;
        in[0].owned = NULL;
        break;
      default:
        result = SZ_ERROR_UNSUPPORTED;
    }
  }
  /* Inputs whose ownership moved to out have owned NULL, so only intermediate buffers are freed
     here. */
  for (i = 0; i < inputs; ++i) SzBufferFree(&in[i]);
  if (result != SZ_OK) SzBufferFree(out);
  return result;
}

SzResult SzFolderDecode(SzArchive* a, const SzStreams* s, size_t index, SzBuffer* out) {
  Context c;
  SzResult result;
  const SzFolder* f;
  memset(out, 0, sizeof *out);
  if (index >= s->numFolders) return SZ_ERROR_DATA;
  f = &s->folders[index];
  c.archive = a;
  c.streams = s;
  c.folder = f;
  /* maxFolderSize of 0 means SZ_DEFAULT_MAX_FOLDER_SIZE. */
  c.limit = a->maxFolderSize ? a->maxFolderSize : SZ_DEFAULT_MAX_FOLDER_SIZE;
  result = DecodeCoder(&c, f->mainCoder, out, 0);
  if (result == SZ_OK && f->hasCrc && SzCrc(out->data, out->size) != f->crc) result = SZ_ERROR_CRC;
  if (result != SZ_OK) {
    SzBufferFree(out);
    /* With a password set, garbage from a wrong key shows up as data or CRC errors, so those are
       reported as a password error. */
    if ((result == SZ_ERROR_DATA || result == SZ_ERROR_CRC) && SzFolderIsEncrypted(f) &&
        a->password) {
      result = SZ_ERROR_PASSWORD;
    }
  }
  return result;
}
