/* Parsing 7z header records (streams, folders, files) from a decoded header buffer. */
#ifndef SZ_HEADER_H
#define SZ_HEADER_H

#include "sz_archive.h"

typedef struct SzReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
} SzReader;

/* StreamsInfo after its leading id, into streams (which the caller frees). */
SzResult SzReadStreamsInfo(SzReader* reader, SzStreams* streams, uint64_t dataSize);
/* The header record after its kHeader id: streams and entries into the archive. */
SzResult SzReadHeader(SzReader* reader, SzArchive* archive);
SzResult SzReadNumber(SzReader* reader, uint64_t* value);
void SzStreamsFree(SzStreams* streams);

enum {
  kIdEnd = 0,
  kIdHeader = 1,
  kIdArchiveProperties = 2,
  kIdAdditionalStreamsInfo = 3,
  kIdMainStreamsInfo = 4,
  kIdFilesInfo = 5,
  kIdPackInfo = 6,
  kIdUnpackInfo = 7,
  kIdSubStreamsInfo = 8,
  kIdSize = 9,
  kIdCrc = 10,
  kIdFolder = 11,
  kIdCodersUnpackSize = 12,
  kIdNumUnpackStream = 13,
  kIdEmptyStream = 14,
  kIdEmptyFile = 15,
  kIdAnti = 16,
  kIdName = 17,
  kIdCTime = 18,
  kIdATime = 19,
  kIdMTime = 20,
  kIdWinAttributes = 21,
  kIdEncodedHeader = 23,
  kIdDummy = 25
};

#endif
