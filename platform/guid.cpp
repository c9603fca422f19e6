/*
 * Makes random version-4 GUIDs and formats any 16 bytes, taken in byte order, as braced upper-case
 * hexadecimal.
 */
#include "platform/guid.h"

#include <cstdio>
#include <random>

namespace ziv {

std::string FormatGuid(const std::array<std::uint8_t, 16>& b) {
  // 38 characters plus the terminating NUL.
  char text[39];
  std::snprintf(text, sizeof text,
                "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15]);
  return text;
}

std::string NewGuid() {
  std::random_device source;  // the system's random source
  std::array<std::uint8_t, 16> b{};
  // Each call gives an unsigned int, of which only the low eight bits are kept.
  for (auto& byte : b) byte = static_cast<std::uint8_t>(source());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return FormatGuid(b);
}

}  // namespace ziv
