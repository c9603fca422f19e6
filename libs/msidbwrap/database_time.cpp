/*
 * Converts seconds since 1970 to a Windows file time by adding the 1601-to-1970 offset and scaling
 * to 100-nanosecond intervals. SourceDateEpoch parses the environment variable digit by digit, and
 * FiletimeNow reads the system clock.
 */
#include "libs/msidbwrap/database_time.h"

#include <chrono>
#include <cstdlib>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;
constexpr uint64_t kIntervalsPerSecond = 10000000ull;
// The last second a file time can hold, counted from 1970.
constexpr uint64_t kLastSecond = UINT64_MAX / kIntervalsPerSecond - kSecondsFrom1601To1970;

Filetime FromUnixSeconds(uint64_t seconds) {
  return (seconds + kSecondsFrom1601To1970) * kIntervalsPerSecond;
}

}  // namespace

std::optional<Filetime> SourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || text[0] == '\0') return std::nullopt;
  uint64_t seconds = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    // Checking before multiplying keeps seconds at or below kLastSecond, so FromUnixSeconds cannot
    // overflow 64 bits. A sign, space or other non-digit is refused too.
    if (*c < '0' || *c > '9' || seconds > (kLastSecond - static_cast<uint64_t>(*c - '0')) / 10) {
      throw WrapError(
          MSIDBWRAP_E_INVALID_ARGUMENT,
          std::string("SOURCE_DATE_EPOCH is not a number of seconds since 1970: ") + text);
    }
    seconds = seconds * 10 + static_cast<uint64_t>(*c - '0');
  }
  return FromUnixSeconds(seconds);
}

Filetime FiletimeNow() {
  const auto since1970 = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return FromUnixSeconds(static_cast<uint64_t>(since1970.count()));
}

}  // namespace ziv::msidbwrap
