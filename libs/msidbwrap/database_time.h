// The time a new database records (summary dates): SOURCE_DATE_EPOCH when it is set, so
// that two builds of the same input give the same bytes, else the current time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ziv::msidbwrap {

// 100-nanosecond intervals since 1601-01-01 UTC, as Windows stores file times.
using Filetime = uint64_t;

// The time fixed by SOURCE_DATE_EPOCH (seconds since 1970-01-01 UTC, decimal digits only);
// nothing when the variable is unset or empty. Raises WrapError(INVALID_ARGUMENT) naming
// the variable when it holds anything else: a build meant to be reproducible must not
// quietly take the clock.
std::optional<Filetime> SourceDateEpoch();

Filetime FiletimeNow();

}  // namespace ziv::msidbwrap
