// The current local date and time, broken down.
#pragma once

namespace ziv {

struct LocalDateTime {
  int year = 0;  // e.g. 2026
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

LocalDateTime CurrentLocalDateTime();

// The system's separator between hours and minutes; ':' on this platform.
char TimeSeparator();

}  // namespace ziv
