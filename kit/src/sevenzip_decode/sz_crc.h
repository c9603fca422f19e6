/* CRC-32 (IEEE, reflected), as 7z stores it for headers and streams. */
#ifndef SZ_CRC_H
#define SZ_CRC_H

#include "sz_types.h"

uint32_t SzCrcUpdate(uint32_t crc, const uint8_t* data, size_t size);
uint32_t SzCrc(const uint8_t* data, size_t size);

#endif
