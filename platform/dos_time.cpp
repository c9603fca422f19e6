#include "platform/dos_time.h"

#include <ctime>

namespace ziv {

DosDateTime ToDosDateTime(int64_t seconds, bool localTime) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  if ((localTime ? localtime_r(&t, &parts) : gmtime_r(&t, &parts)) == nullptr ||
      parts.tm_year < 80) {
    // A failed breakdown or a year before 1980 gives 1980-01-01 at midnight: year offset 0, month
    // 1, day 1.
    return DosDateTime{static_cast<uint16_t>((0 << 9) | (1 << 5) | 1), 0};
  }
  // The year field has seven bits, so years after 2107 are clamped there rather than spilling into
  // the month bits.
  if (parts.tm_year > 80 + 127) parts.tm_year = 80 + 127;
  DosDateTime value;
  value.date = static_cast<uint16_t>(((parts.tm_year - 80) << 9) | ((parts.tm_mon + 1) << 5) |
                                     parts.tm_mday);
  // Seconds are stored halved, so 13:45:31 packs as (13 << 11) | (45 << 5) | 15.
  value.time =
      static_cast<uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
  return value;
}

int64_t FromDosDateTimeLocal(DosDateTime value) {
  struct tm parts {};
  parts.tm_year = (value.date >> 9) + 80;
  parts.tm_mon = ((value.date >> 5) & 0x0F) - 1;
  parts.tm_mday = value.date & 0x1F;
  parts.tm_hour = value.time >> 11;
  parts.tm_min = (value.time >> 5) & 0x3F;
  parts.tm_sec = (value.time & 0x1F) * 2;
  // With -1, mktime decides for itself whether daylight saving applies on that date.
  parts.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&parts));
}

int64_t CurrentSeconds() { return static_cast<int64_t>(time(nullptr)); }

}  // namespace ziv
