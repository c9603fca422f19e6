/*
 * Parses a 7z header through an SzReader. It reads StreamsInfo (pack sizes, folders with their
 * coder bindings, unpack sizes, substreams) and then FilesInfo, whose stream-bearing entries take
 * substreams in order. Reads check the remaining bytes and fail with SZ_ERROR_DATA. Counts are
 * bounded by the bytes left before anything is allocated. Each FilesInfo property is parsed
 * through a sub-reader limited to its declared size. All arrays end up in SzStreams or SzArchive;
 * SzStreamsFree releases the stream tables.
 */
#include "sz_header.h"

#include <stdlib.h>
#include <string.h>

/* Returns the first non-OK result at once. Arrays already stored in the stream tables or the
   archive are left for the free functions. */
#define RINOK(x)                          \
  do {                                    \
    SzResult result_ = (x);               \
    if (result_ != SZ_OK) return result_; \
  } while (0)

static size_t Remaining(const SzReader* r) { return r->size - r->pos; }

static SzResult ReadByte(SzReader* r, uint8_t* b) {
  if (r->pos >= r->size) return SZ_ERROR_DATA;
  *b = r->data[r->pos++];
  return SZ_OK;
}

static SzResult ReadUInt32(SzReader* r, uint32_t* value) {
  const uint8_t* p;
  if (Remaining(r) < 4) return SZ_ERROR_DATA;
  p = r->data + r->pos;
  *value = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
  r->pos += 4;
  return SZ_OK;
}

static SzResult ReadUInt64(SzReader* r, uint64_t* value) {
  uint32_t low, high;
  RINOK(ReadUInt32(r, &low));
  RINOK(ReadUInt32(r, &high));
  *value = low | ((uint64_t)high << 32);
  return SZ_OK;
}

/* The leading 1 bits of the first byte count the little-endian extra bytes that follow, and the
   first byte's remaining low bits become the top of the value. For example, 81 23 gives 0x23 |
   (0x01 << 8) = 0x123, and FF takes all 8 extra bytes. */
SzResult SzReadNumber(SzReader* r, uint64_t* value) {
  uint8_t first, mask = 0x80;
  uint64_t v = 0;
  int i;
  RINOK(ReadByte(r, &first));
  for (i = 0; i < 8; ++i) {
    uint8_t b;
    if ((first & mask) == 0) {
      *value = v | ((uint64_t)(first & (mask - 1)) << (8 * i));
      return SZ_OK;
    }
    RINOK(ReadByte(r, &b));
    v |= (uint64_t)b << (8 * i);
    mask >>= 1;
  }
  *value = v;
  return SZ_OK;
}

/* A count of items that each take at least one byte of what follows: anything
   larger is a damaged header, and checking it first bounds every allocation. */
static SzResult ReadCount(SzReader* r, size_t* count) {
  uint64_t v;
  RINOK(SzReadNumber(r, &v));
  if (v > Remaining(r)) return SZ_ERROR_DATA;
  *count = (size_t)v;
  return SZ_OK;
}

static SzResult Skip(SzReader* r, uint64_t size) {
  if (size > Remaining(r)) return SZ_ERROR_DATA;
  r->pos += (size_t)size;
  return SZ_OK;
}

/* A count of 0 still allocates one element, so an empty list does not look like a failed
   allocation. */
static void* AllocZeroed(size_t count, size_t size) { return calloc(count ? count : 1, size); }

/* Bit vectors: most significant bit first. */
static SzResult ReadBits(SzReader* r, size_t count, uint8_t* bits) {
  size_t i;
  /* For example, 10 bits take 2 bytes, and bit i sits in byte i/8 at bit 7 - i%8. */
  if ((count + 7) / 8 > Remaining(r)) return SZ_ERROR_DATA;
  for (i = 0; i < count; ++i) bits[i] = (uint8_t)((r->data[r->pos + i / 8] >> (7 - i % 8)) & 1);
  r->pos += (count + 7) / 8;
  return SZ_OK;
}

static SzResult ReadOptionalBits(SzReader* r, size_t count, uint8_t* bits) {
  uint8_t allDefined;
  RINOK(ReadByte(r, &allDefined));
  /* A non-zero byte means every item is defined and no vector follows. */
  if (allDefined) {
    memset(bits, 1, count);
    return SZ_OK;
  }
  return ReadBits(r, count, bits);
}

static SzResult ReadDigests(SzReader* r, size_t count, uint8_t* defined, uint32_t* crcs) {
  size_t i;
  RINOK(ReadOptionalBits(r, count, defined));
  for (i = 0; i < count; ++i) {
    /* Only defined items have a stored little-endian CRC. */
    if (defined[i]) RINOK(ReadUInt32(r, &crcs[i]));
  }
  return SZ_OK;
}

static SzResult ReadPackInfo(SzReader* r, SzStreams* s, uint64_t dataSize) {
  uint64_t id, offset;
  size_t i;
  /* Packed streams lie back to back from packPos, measured from the end of the signature header. */
  RINOK(SzReadNumber(r, &s->packPos));
  RINOK(ReadCount(r, &s->numPackStreams));
  s->packSizes = (uint64_t*)AllocZeroed(s->numPackStreams, sizeof(uint64_t));
  s->packOffsets = (uint64_t*)AllocZeroed(s->numPackStreams, sizeof(uint64_t));
  if (!s->packSizes || !s->packOffsets) return SZ_ERROR_MEMORY;
  for (;;) {
    RINOK(SzReadNumber(r, &id));
    if (id == kIdEnd) break;
    if (id == kIdSize) {
      for (i = 0; i < s->numPackStreams; ++i) RINOK(SzReadNumber(r, &s->packSizes[i]));
    } else if (id == kIdCrc) {
      /* Pack stream CRCs are read only to move past them; they are not kept. */
      uint8_t* defined = (uint8_t*)AllocZeroed(s->numPackStreams, 1);
      uint32_t* crcs = (uint32_t*)AllocZeroed(s->numPackStreams, sizeof(uint32_t));
      SzResult result =
          defined && crcs ? ReadDigests(r, s->numPackStreams, defined, crcs) : SZ_ERROR_MEMORY;
      free(defined);
      free(crcs);
      RINOK(result);
    } else {
      return SZ_ERROR_DATA;
    }
  }
  /* Every packed stream must lie inside the bytes we hold. */
  if (dataSize < 32) return SZ_ERROR_DATA;
  offset = s->packPos;
  for (i = 0; i < s->numPackStreams; ++i) {
    /* For example, with dataSize 1000 (968 after the signature header), packPos 100 and sizes 500
       and 400: the first stream fits, but the second starts at 600 and 400 > 368, so it fails. */
    if (offset > dataSize - 32 || s->packSizes[i] > dataSize - 32 - offset) return SZ_ERROR_DATA;
    s->packOffsets[i] = offset;
    offset += s->packSizes[i];
  }
  return SZ_OK;
}

/* Every coder but the main one feeds exactly one in-stream of a coder nearer the main
   one; a walk from the main coder must therefore reach them all, or there is a cycle. */
static unsigned CountReachable(const SzFolder* f, unsigned coder, unsigned depth) {
  unsigned count = 1, j;
  /* Returning more than SZ_MAX_CODERS makes a cyclic binding fail the count check in ReadFolder. */
  if (depth > SZ_MAX_CODERS) return SZ_MAX_CODERS + 1;
  for (j = 0; j < f->coders[coder].numIn; ++j) {
    int from = f->inFromCoder[f->coders[coder].firstIn + j];
    if (from >= 0) count += CountReachable(f, (unsigned)from, depth + 1);
  }
  return count;
}

static SzResult ReadFolder(SzReader* r, SzFolder* f) {
  uint64_t v;
  unsigned i, numBonds;
  int outBound[SZ_MAX_CODERS];
  RINOK(SzReadNumber(r, &v));
  if (v == 0 || v > SZ_MAX_CODERS) return SZ_ERROR_UNSUPPORTED;
  f->numCoders = (unsigned)v;
  f->numInStreams = 0;
  for (i = 0; i < f->numCoders; ++i) {
    SzCoder* c = &f->coders[i];
    uint8_t mainByte, b;
    unsigned idSize, k;
    RINOK(ReadByte(r, &mainByte));
    /* The low nibble gives the id size, 0x10 marks a coder with several in-streams and 0x20 marks
       properties; the 0xC0 bits are refused. */
    if (mainByte & 0xC0) return SZ_ERROR_UNSUPPORTED;
    idSize = mainByte & 0x0F;
    if (idSize > 4) return SZ_ERROR_UNSUPPORTED;
    c->method = 0;
    for (k = 0; k < idSize; ++k) {
      RINOK(ReadByte(r, &b));
      /* Id bytes are read big-endian, so 03 01 01 becomes 0x030101. */
      c->method = (c->method << 8) | b;
    }
    c->numIn = 1;
    if (mainByte & 0x10) {
      uint64_t numIn, numOut;
      RINOK(SzReadNumber(r, &numIn));
      RINOK(SzReadNumber(r, &numOut));
      /* Every coder must have exactly one output. */
      if (numIn == 0 || numIn > SZ_MAX_IN_STREAMS || numOut != 1) return SZ_ERROR_UNSUPPORTED;
      c->numIn = (unsigned)numIn;
    }
    c->firstIn = f->numInStreams;
    f->numInStreams += c->numIn;
    if (f->numInStreams > SZ_MAX_IN_STREAMS) return SZ_ERROR_UNSUPPORTED;
    c->props = NULL;
    c->propsSize = 0;
    if (mainByte & 0x20) {
      RINOK(SzReadNumber(r, &v));
      if (v > Remaining(r)) return SZ_ERROR_DATA;
      /* props borrow the header bytes, so the header must outlive the folders. */
      c->props = r->data + r->pos;
      c->propsSize = (size_t)v;
      r->pos += (size_t)v;
    }
  }
  for (i = 0; i < SZ_MAX_IN_STREAMS; ++i) f->inFromCoder[i] = f->inFromPack[i] = -1;
  for (i = 0; i < SZ_MAX_CODERS; ++i) outBound[i] = 0;
  /* Each of the numCoders - 1 bonds ties one coder's output to one in-stream. Reusing an output or
     an in-stream is a data error. */
  numBonds = f->numCoders - 1;
  for (i = 0; i < numBonds; ++i) {
    uint64_t in, out;
    RINOK(SzReadNumber(r, &in));
    RINOK(SzReadNumber(r, &out));
    if (in >= f->numInStreams || out >= f->numCoders) return SZ_ERROR_DATA;
    if (f->inFromCoder[in] >= 0 || outBound[out]) return SZ_ERROR_DATA;
    f->inFromCoder[in] = (int)out;
    outBound[out] = 1;
  }
  /* In-streams not fed by a coder come from packed streams. For example, BCJ2 with 4 inputs plus
     three single-input LZMA coders has 7 in-streams and 3 bonds, so 4 packed streams. */
  f->numPackStreams = f->numInStreams - numBonds;
  /* With a single packed stream, its index is implied rather than stored. */
  if (f->numPackStreams == 1) {
    for (i = 0; i < f->numInStreams; ++i) {
      if (f->inFromCoder[i] < 0) f->inFromPack[i] = 0;
    }
  } else {
    for (i = 0; i < f->numPackStreams; ++i) {
      uint64_t in;
      RINOK(SzReadNumber(r, &in));
      if (in >= f->numInStreams || f->inFromCoder[in] >= 0 || f->inFromPack[in] >= 0)
        return SZ_ERROR_DATA;
      f->inFromPack[in] = (int)i;
    }
  }
  for (i = 0; i < f->numCoders; ++i) {
    /* The bonds mark numCoders - 1 distinct outputs, so exactly one coder is unbound, and that is
       the main coder. */
    if (!outBound[i]) f->mainCoder = i;
  }
  if (CountReachable(f, f->mainCoder, 0) != f->numCoders) return SZ_ERROR_DATA;
  return SZ_OK;
}

static SzResult ReadUnpackInfo(SzReader* r, SzStreams* s) {
  uint64_t id;
  uint8_t external;
  size_t i, packUsed = 0;
  unsigned j;
  RINOK(SzReadNumber(r, &id));
  if (id != kIdFolder) return SZ_ERROR_DATA;
  RINOK(ReadCount(r, &s->numFolders));
  RINOK(ReadByte(r, &external));
  /* Folders stored elsewhere in the archive are not handled. */
  if (external != 0) return SZ_ERROR_UNSUPPORTED;
  s->folders = (SzFolder*)AllocZeroed(s->numFolders, sizeof(SzFolder));
  if (!s->folders) return SZ_ERROR_MEMORY;
  for (i = 0; i < s->numFolders; ++i) {
    SzFolder* f = &s->folders[i];
    RINOK(ReadFolder(r, f));
    /* Folders take packed streams consecutively, in folder order. */
    if (f->numPackStreams > s->numPackStreams - packUsed) return SZ_ERROR_DATA;
    f->firstPackStream = packUsed;
    packUsed += f->numPackStreams;
  }
  RINOK(SzReadNumber(r, &id));
  if (id != kIdCodersUnpackSize) return SZ_ERROR_DATA;
  for (i = 0; i < s->numFolders; ++i) {
    /* One unpack size per coder, folder by folder, in coder order. */
    for (j = 0; j < s->folders[i].numCoders; ++j)
      RINOK(SzReadNumber(r, &s->folders[i].coders[j].unpackSize));
  }
  for (;;) {
    RINOK(SzReadNumber(r, &id));
    if (id == kIdEnd) return SZ_OK;
    if (id != kIdCrc) return SZ_ERROR_DATA;
    {
      uint8_t* defined = (uint8_t*)AllocZeroed(s->numFolders, 1);
      uint32_t* crcs = (uint32_t*)AllocZeroed(s->numFolders, sizeof(uint32_t));
      SzResult result =
          defined && crcs ? ReadDigests(r, s->numFolders, defined, crcs) : SZ_ERROR_MEMORY;
      /* Folder CRCs are stored only when all digests were read. */
      for (i = 0; result == SZ_OK && i < s->numFolders; ++i) {
        s->folders[i].hasCrc = defined[i];
        s->folders[i].crc = crcs[i];
      }
      free(defined);
      free(crcs);
      RINOK(result);
    }
  }
}

/* A folder's size is its main coder's unpack size. */
static uint64_t FolderSize(const SzFolder* f) { return f->coders[f->mainCoder].unpackSize; }

static SzResult AllocSubstreams(SzStreams* s, size_t count) {
  s->numSubstreams = count;
  s->substreamSizes = (uint64_t*)AllocZeroed(count, sizeof(uint64_t));
  s->substreamCrcs = (uint32_t*)AllocZeroed(count, sizeof(uint32_t));
  s->substreamHasCrc = (uint8_t*)AllocZeroed(count, 1);
  return s->substreamSizes && s->substreamCrcs && s->substreamHasCrc ? SZ_OK : SZ_ERROR_MEMORY;
}

/* Without a SubStreamsInfo record every folder holds one stream with the folder's CRC. */
static SzResult DefaultSubstreams(SzStreams* s) {
  size_t i;
  RINOK(AllocSubstreams(s, s->numFolders));
  for (i = 0; i < s->numFolders; ++i) {
    s->folders[i].numSubstreams = 1;
    s->folders[i].firstSubstream = i;
    s->substreamSizes[i] = FolderSize(&s->folders[i]);
    s->substreamHasCrc[i] = (uint8_t)s->folders[i].hasCrc;
    s->substreamCrcs[i] = s->folders[i].crc;
  }
  return SZ_OK;
}

static SzResult ReadSubstreamsInfo(SzReader* r, SzStreams* s) {
  uint64_t id, total = 0;
  size_t i, k, unknown = 0;
  uint32_t j;
  /* A folder holds one substream unless NumUnpackStream says otherwise. */
  for (i = 0; i < s->numFolders; ++i) s->folders[i].numSubstreams = 1;
  RINOK(SzReadNumber(r, &id));
  if (id == kIdNumUnpackStream) {
    for (i = 0; i < s->numFolders; ++i) {
      uint64_t n;
      RINOK(SzReadNumber(r, &n));
      /* Each stream is a file of the header that follows, at least a byte each. */
      if (n > Remaining(r)) return SZ_ERROR_DATA;
      s->folders[i].numSubstreams = (uint32_t)n;
    }
    RINOK(SzReadNumber(r, &id));
  }
  for (i = 0; i < s->numFolders; ++i) {
    s->folders[i].firstSubstream = (size_t)total;
    total += s->folders[i].numSubstreams;
    /* A single-stream folder needs no bytes of its own, hence the extra numFolders. This bound
       caps the allocation below. */
    if (total > Remaining(r) + s->numFolders) return SZ_ERROR_DATA;
  }
  RINOK(AllocSubstreams(s, (size_t)total));
  for (i = 0; i < s->numFolders; ++i) {
    SzFolder* f = &s->folders[i];
    uint64_t sum = 0;
    if (f->numSubstreams == 0) continue;
    /* Sizes may be omitted only while every folder holds at most one substream. */
    if (f->numSubstreams > 1 && id != kIdSize) return SZ_ERROR_DATA;
    for (j = 1; j < f->numSubstreams; ++j) {
      uint64_t size;
      RINOK(SzReadNumber(r, &size));
      sum += size;
      /* sum < size catches wraparound. The last substream takes the remainder: for example, a
         100-byte folder with sizes 30 and 50 gives a last substream of 20. */
      if (sum < size || sum > FolderSize(f)) return SZ_ERROR_DATA;
      s->substreamSizes[f->firstSubstream + j - 1] = size;
    }
    s->substreamSizes[f->firstSubstream + f->numSubstreams - 1] = FolderSize(f) - sum;
    /* A single substream reuses the folder's CRC. Every other substream expects a digest in the
       CRC list and is counted in unknown. */
    if (f->numSubstreams == 1 && f->hasCrc) {
      s->substreamHasCrc[f->firstSubstream] = 1;
      s->substreamCrcs[f->firstSubstream] = f->crc;
    } else {
      unknown += f->numSubstreams;
    }
  }
  if (id == kIdSize) RINOK(SzReadNumber(r, &id));
  for (;;) {
    if (id == kIdEnd) return SZ_OK;
    if (id == kIdCrc) {
      uint8_t* defined = (uint8_t*)AllocZeroed(unknown, 1);
      uint32_t* crcs = (uint32_t*)AllocZeroed(unknown, sizeof(uint32_t));
      SzResult result = defined && crcs ? ReadDigests(r, unknown, defined, crcs) : SZ_ERROR_MEMORY;
      /* Digests are handed out in order, skipping the folders whose CRC came from the folder
         itself. */
      for (i = 0, k = 0; result == SZ_OK && i < s->numFolders; ++i) {
        const SzFolder* f = &s->folders[i];
        if (f->numSubstreams == 1 && f->hasCrc) continue;
        for (j = 0; j < f->numSubstreams; ++j, ++k) {
          s->substreamHasCrc[f->firstSubstream + j] = defined[k];
          s->substreamCrcs[f->firstSubstream + j] = crcs[k];
        }
      }
      free(defined);
      free(crcs);
      RINOK(result);
    } else {
      /* Unknown properties are skipped by their declared size. */
      uint64_t size;
      RINOK(SzReadNumber(r, &size));
      RINOK(Skip(r, size));
    }
    RINOK(SzReadNumber(r, &id));
  }
}

SzResult SzReadStreamsInfo(SzReader* r, SzStreams* s, uint64_t dataSize) {
  uint64_t id;
  RINOK(SzReadNumber(r, &id));
  if (id == kIdPackInfo) {
    RINOK(ReadPackInfo(r, s, dataSize));
    RINOK(SzReadNumber(r, &id));
  }
  if (id == kIdUnpackInfo) {
    RINOK(ReadUnpackInfo(r, s));
    RINOK(SzReadNumber(r, &id));
  }
  if (id == kIdSubStreamsInfo) {
    /* SubStreamsInfo is meaningless without folders to cut. */
    if (!s->folders) return SZ_ERROR_DATA;
    RINOK(ReadSubstreamsInfo(r, s));
    RINOK(SzReadNumber(r, &id));
  } else {
    RINOK(DefaultSubstreams(s));
  }
  return id == kIdEnd ? SZ_OK : SZ_ERROR_DATA;
}

static SzResult ReadNames(SzReader* r, SzArchive* a) {
  size_t units, i, file = 0, start = 0;
  uint8_t external;
  RINOK(ReadByte(r, &external));
  if (external != 0) return SZ_ERROR_UNSUPPORTED;
  /* Names are UTF-16LE, each ending in a 0 unit. The number of terminators must equal the number
     of entries, with nothing after the last one. */
  if (Remaining(r) % 2 != 0) return SZ_ERROR_DATA;
  units = Remaining(r) / 2;
  a->names = (uint16_t*)AllocZeroed(units, sizeof(uint16_t));
  if (!a->names) return SZ_ERROR_MEMORY;
  for (i = 0; i < units; ++i) {
    a->names[i] = (uint16_t)(r->data[r->pos + 2 * i] | (r->data[r->pos + 2 * i + 1] << 8));
    if (a->names[i] == 0) {
      if (file >= a->numEntries) return SZ_ERROR_DATA;
      /* Only the offset is kept here; ReadFilesInfo later turns it into a pointer into names. */
      a->entries[file].nameOffset = start;
      a->entries[file].nameLength = i - start;
      ++file;
      start = i + 1;
    }
  }
  if (file != a->numEntries || start != units) return SZ_ERROR_DATA;
  /* The names fill the whole property. */
  r->pos = r->size;
  return SZ_OK;
}

/* attributes selects 32-bit attributes; otherwise it reads 64-bit modification times. Both use the
   same defined-vector layout. */
static SzResult ReadTimesOrAttributes(SzReader* r, SzArchive* a, int attributes) {
  uint8_t* defined = (uint8_t*)AllocZeroed(a->numEntries, 1);
  uint8_t external;
  SzResult result;
  size_t i;
  if (!defined) return SZ_ERROR_MEMORY;
  result = ReadOptionalBits(r, a->numEntries, defined);
  if (result == SZ_OK) result = ReadByte(r, &external);
  if (result == SZ_OK && external != 0) result = SZ_ERROR_UNSUPPORTED;
  for (i = 0; result == SZ_OK && i < a->numEntries; ++i) {
    if (!defined[i]) continue;
    if (attributes) {
      a->entries[i].hasAttributes = 1;
      result = ReadUInt32(r, &a->entries[i].attributes);
    } else {
      a->entries[i].hasModified = 1;
      result = ReadUInt64(r, &a->entries[i].modified);
    }
  }
  free(defined);
  return result;
}

static SzResult ReadFilesInfo(SzReader* r, SzArchive* a) {
  uint8_t *emptyStream = NULL, *emptyFile = NULL, *anti = NULL;
  size_t numEmpty = 0, i, emptyIndex = 0, substream = 0;
  int haveNames = 0;
  SzResult result = SZ_OK;
  RINOK(ReadCount(r, &a->numEntries));
  a->entries = (SzEntry*)AllocZeroed(a->numEntries, sizeof(SzEntry));
  emptyStream = (uint8_t*)AllocZeroed(a->numEntries, 1);
  emptyFile = (uint8_t*)AllocZeroed(a->numEntries, 1);
  anti = (uint8_t*)AllocZeroed(a->numEntries, 1);
  if (!a->entries || !emptyStream || !emptyFile || !anti) result = SZ_ERROR_MEMORY;
  while (result == SZ_OK) {
    uint64_t type, size;
    SzReader property;
    result = SzReadNumber(r, &type);
    if (result != SZ_OK || type == kIdEnd) break;
    result = SzReadNumber(r, &size);
    if (result == SZ_OK && size > Remaining(r)) result = SZ_ERROR_DATA;
    if (result != SZ_OK) break;
    /* The sub-reader sees only this property, and r moves past it whatever the parse does. */
    property.data = r->data + r->pos;
    property.size = (size_t)size;
    property.pos = 0;
    r->pos += (size_t)size;
    switch (type) {
      case kIdName:
        if (haveNames) {
          result = SZ_ERROR_DATA;
          break;
        }
        haveNames = 1;
        result = ReadNames(&property, a);
        break;
      case kIdEmptyStream:
        result = ReadBits(&property, a->numEntries, emptyStream);
        /* EmptyFile and Anti are indexed over empty-stream entries only, so a new EmptyStream
           vector clears them and fixes their length, numEmpty. */
        for (numEmpty = 0, i = 0; i < a->numEntries; ++i) numEmpty += emptyStream[i];
        memset(emptyFile, 0, a->numEntries);
        memset(anti, 0, a->numEntries);
        break;
      case kIdEmptyFile:
        result = ReadBits(&property, numEmpty, emptyFile);
        break;
      case kIdAnti:
        result = ReadBits(&property, numEmpty, anti);
        break;
      case kIdMTime:
        result = ReadTimesOrAttributes(&property, a, 0);
        break;
      case kIdWinAttributes:
        result = ReadTimesOrAttributes(&property, a, 1);
        break;
      default: /* creation and access times, padding: not needed to unpack */
        break;
    }
  }
  /* Names are required whenever there are entries. */
  if (result == SZ_OK && !haveNames && a->numEntries > 0) result = SZ_ERROR_DATA;
  for (i = 0; result == SZ_OK && i < a->numEntries; ++i) {
    SzEntry* e = &a->entries[i];
    e->name = a->names + e->nameOffset;
    if (emptyStream[i]) {
      /* An empty-stream entry is a folder unless it is marked as an empty file. */
      e->isFolder = !emptyFile[emptyIndex];
      e->isAnti = anti[emptyIndex];
      ++emptyIndex;
    } else {
      /* Entries with data take substreams in order. For example, with entries A, B (empty) and C,
         A gets substream 0 and C gets substream 1. */
      if (substream >= a->streams.numSubstreams) {
        result = SZ_ERROR_DATA;
        break;
      }
      e->hasStream = 1;
      e->size = a->streams.substreamSizes[substream++];
    }
  }
  /* Every substream must belong to an entry. */
  if (result == SZ_OK && substream != a->streams.numSubstreams) result = SZ_ERROR_DATA;
  free(emptyStream);
  free(emptyFile);
  free(anti);
  return result;
}

static SzResult SkipArchiveProperties(SzReader* r) {
  for (;;) {
    uint64_t type, size;
    RINOK(SzReadNumber(r, &type));
    /* A type of 0 ends the property list. */
    if (type == 0) return SZ_OK;
    RINOK(SzReadNumber(r, &size));
    RINOK(Skip(r, size));
  }
}

SzResult SzReadHeader(SzReader* r, SzArchive* a) {
  uint64_t id;
  RINOK(SzReadNumber(r, &id));
  if (id == kIdArchiveProperties) {
    RINOK(SkipArchiveProperties(r));
    RINOK(SzReadNumber(r, &id));
  }
  if (id == kIdAdditionalStreamsInfo) return SZ_ERROR_UNSUPPORTED;
  if (id == kIdMainStreamsInfo) {
    /* Packed streams are checked against the whole archive the handle holds. */
    RINOK(SzReadStreamsInfo(r, &a->streams, a->size));
    RINOK(SzReadNumber(r, &id));
  }
  if (id == kIdFilesInfo) {
    RINOK(ReadFilesInfo(r, a));
    RINOK(SzReadNumber(r, &id));
  }
  return id == kIdEnd ? SZ_OK : SZ_ERROR_DATA;
}

void SzStreamsFree(SzStreams* s) {
  free(s->packSizes);
  free(s->packOffsets);
  free(s->folders);
  free(s->substreamSizes);
  free(s->substreamCrcs);
  free(s->substreamHasCrc);
  /* Zeroing leaves every pointer NULL, so a repeated call frees nothing. */
  memset(s, 0, sizeof *s);
}
