// The instants that the library's clocks count from, as 100-nanosecond units
// apart: 1582-10-15 00:00 UTC, where a key's timestamp starts (the first day
// of the Gregorian calendar); 1601-01-01, where the platform clock
// (PlatformFileTime) starts; and the Unix epoch, 1970-01-01. Constants only,
// for the library and the programs built beside it.

#ifndef QUARN_PLATFORM_EPOCHS_H_
#define QUARN_PLATFORM_EPOCHS_H_

#include <cstdint>

namespace Quarn {
namespace internal {

constexpr std::uint64_t kUnitsPerSecond = 10000000;
constexpr std::uint64_t kUnitsPerDay = 86400 * kUnitsPerSecond;

// 1582-10-15 to 1601-01-01: 6653 days.
constexpr std::uint64_t kGregorianTo1601 = 6653 * kUnitsPerDay;

// 1601-01-01 to 1970-01-01: 369 years, 89 of them leap, 134774 days.
constexpr std::uint64_t kUnixEpochIn1601 = 134774 * kUnitsPerDay;

// 1582-10-15 to 1970-01-01: 141427 days, 122192928000000000 units.
constexpr std::uint64_t kGregorianToUnix = kGregorianTo1601 + kUnixEpochIn1601;

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_PLATFORM_EPOCHS_H_
