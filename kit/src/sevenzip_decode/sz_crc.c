#include "sz_crc.h"

/* Built on first use: a table in the image would cost 4 KiB of stub size. */
static uint32_t table[4][256];
static int tableReady;

static void BuildTable(void) {
  uint32_t i;
  for (i = 0; i < 256; ++i) {
    uint32_t r = i;
    int j;
    for (j = 0; j < 8; ++j) r = (r >> 1) ^ (0xEDB88320u & (0u - (r & 1)));
    table[0][i] = r;
  }
  for (i = 0; i < 256; ++i) {
    table[1][i] = (table[0][i] >> 8) ^ table[0][table[0][i] & 0xFF];
    table[2][i] = (table[1][i] >> 8) ^ table[0][table[1][i] & 0xFF];
    table[3][i] = (table[2][i] >> 8) ^ table[0][table[2][i] & 0xFF];
  }
  tableReady = 1;
}

uint32_t SzCrcUpdate(uint32_t crc, const uint8_t* data, size_t size) {
  uint32_t v = ~crc;
  if (!tableReady) BuildTable();
  /* Four bytes a step: the stub checks every unpacked byte. */
  for (; size >= 4; size -= 4, data += 4) {
    v ^= (uint32_t)data[0] | ((uint32_t)data[1] << 8) | ((uint32_t)data[2] << 16) |
         ((uint32_t)data[3] << 24);
    v = table[3][v & 0xFF] ^ table[2][(v >> 8) & 0xFF] ^ table[1][(v >> 16) & 0xFF] ^
        table[0][v >> 24];
  }
  for (; size > 0; --size, ++data) v = (v >> 8) ^ table[0][(v ^ *data) & 0xFF];
  return ~v;
}

uint32_t SzCrc(const uint8_t* data, size_t size) { return SzCrcUpdate(0, data, size); }
