/* Reading a 7z archive held in memory: open (signature header, headers, encoded
   headers), then extract every entry through a caller's sink. One handle holds all
   state; nothing is global but constant tables. */
#ifndef SZ_ARCHIVE_H
#define SZ_ARCHIVE_H

#include "sz_types.h"

#define SZ_MAX_CODERS 8
#define SZ_MAX_IN_STREAMS 16

typedef struct SzCoder {
  uint32_t method;  /* method id bytes, big-endian (LZMA is 0x030101) */
  unsigned numIn;   /* packed-side streams; every coder has one unpacked stream */
  unsigned firstIn; /* index of its first in-stream within the folder */
  const uint8_t* props;
  size_t propsSize;
  uint64_t unpackSize;
} SzCoder;

typedef struct SzFolder {
  unsigned numCoders;
  SzCoder coders[SZ_MAX_CODERS];
  unsigned numInStreams;
  /* For each in-stream: the coder whose output feeds it, or -1 when a packed stream does. */
  int inFromCoder[SZ_MAX_IN_STREAMS];
  /* For each in-stream fed by a packed stream: that stream's index within the folder. */
  int inFromPack[SZ_MAX_IN_STREAMS];
  unsigned numPackStreams;
  unsigned mainCoder;
  size_t firstPackStream; /* index into the archive's packed streams */
  uint32_t numSubstreams;
  size_t firstSubstream; /* index into the archive's substreams */
  int hasCrc;
  uint32_t crc;
} SzFolder;

/* What a StreamsInfo record describes: packed streams, folders and the unpacked
   streams (files' data) cut out of the folders. */
typedef struct SzStreams {
  uint64_t packPos;
  size_t numPackStreams;
  uint64_t* packSizes;
  uint64_t* packOffsets; /* from the end of the signature header */
  size_t numFolders;
  SzFolder* folders;
  size_t numSubstreams;
  uint64_t* substreamSizes;
  uint32_t* substreamCrcs;
  uint8_t* substreamHasCrc;
} SzStreams;

typedef struct SzEntry {
  const uint16_t* name; /* UTF-16, '/' or '\\' between folder names, not terminated */
  size_t nameLength;
  uint64_t size;
  int isFolder;
  int hasAttributes;
  uint32_t attributes; /* Windows attributes (read-only 0x1, folder 0x10) */
  int hasModified;
  uint64_t modified; /* Windows file time */
  /* internal */
  int hasStream;
  int isAnti;
  size_t nameOffset;
} SzEntry;

typedef struct SzArchive {
  const uint8_t* data; /* from the signature to the end of what the caller holds */
  size_t size;
  uint64_t maxFolderSize;     /* largest unpacked folder accepted; 0 means the default */
  unsigned maxKeyCycles;      /* most key hashing rounds accepted, as a power of 2; 0: 24 */
  const uint16_t* password;   /* UTF-16 code units, as 7-Zip hashes them */
  int (*tick)(void* context); /* called now and then while a folder decodes; may be NULL */
  void* tickContext;
  size_t passwordLength;
  /* filled by SzArchiveOpen */
  uint8_t* header; /* decoded header, owned */
  size_t headerSize;
  SzStreams streams;
  size_t numEntries;
  SzEntry* entries;
  uint16_t* names;
  int encrypted;
  /* Last key derived: deriving costs 2^19 hashes, and each non-solid folder asks again. */
  int keyValid;
  uint8_t keySalt[16];
  unsigned keySaltSize;
  unsigned keyCycles;
  uint8_t key[32];
} SzArchive;

/* Receives the entries in archive order; a non-zero return ends the extraction
   with SZ_ERROR_WRITE (or SZ_ERROR_CANCELLED from progress). */
typedef struct SzSink {
  void* context;
  int (*folder)(void* context, const SzEntry* entry);
  int (*file)(void* context, const SzEntry* entry, const uint8_t* data, size_t size);
  int (*progress)(void* context, uint64_t done, uint64_t total); /* may be NULL */
} SzSink;

/* Sets up an empty handle over data (the archive starts at data[0]). */
void SzArchiveInit(SzArchive* archive, const uint8_t* data, size_t size);
void SzArchiveSetPassword(SzArchive* archive, const uint16_t* password, size_t length);
SzResult SzArchiveOpen(SzArchive* archive);
/* Decodes every folder, checks every CRC and hands each entry whose name passes
   the path-safety check to the sink; an unsafe name ends it before anything is written. */
SzResult SzArchiveExtract(SzArchive* archive, const SzSink* sink);
void SzArchiveFree(SzArchive* archive);

#endif
