// MS-DOS dates and times (as cabinets store them) to and from system time, in local
// time or in UTC.
#pragma once

#include <cstdint>

namespace ziv {

struct DosDateTime {
  uint16_t date = 0;
  uint16_t time = 0;
};

// Seconds since the epoch to a DOS date and time; years before 1980 become 1980-01-01.
DosDateTime ToDosDateTime(int64_t seconds, bool localTime);
// A DOS date and time read as local time, to seconds since the epoch.
int64_t FromDosDateTimeLocal(DosDateTime value);
int64_t CurrentSeconds();

}  // namespace ziv
