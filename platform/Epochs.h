// The clock of key timestamps: 100-nanosecond units since 1582-10-15 00:00
// UTC (the first day of the Gregorian calendar), a std::chrono clock with
// conversions to and from the system clock, Unix time and the platform
// clock's FILETIME (units since 1601-01-01). Every conversion between these
// epochs in the library and the programs built beside it goes through here.
// (KeyClock::now() reads the platform clock: platform/Platform.h.)

#ifndef QUARN_PLATFORM_EPOCHS_H_
#define QUARN_PLATFORM_EPOCHS_H_

#include <chrono>
#include <cstdint>
#include <ratio>

namespace Quarn {
namespace internal {

constexpr std::uint64_t kUnitsPerSecond = 10000000;
constexpr std::uint64_t kUnitsPerMillisecond = 10000;
constexpr std::uint64_t kUnitsPerDay = 86400 * kUnitsPerSecond;

struct KeyClock {
  using rep = std::int64_t;
  using period = std::ratio<1, 10000000>;
  using duration = std::chrono::duration<rep, period>;
  using time_point = std::chrono::time_point<KeyClock, duration>;
  static constexpr bool is_steady = false;

  // 1582-10-15 to 1601-01-01: 6653 days.
  static constexpr std::uint64_t kDaysTo1601 = 6653;
  // 1582-10-15 to 1970-01-01: 141427 days (1601 to 1970: 369 years, 89 of
  // them leap, 134774 days).
  static constexpr std::uint64_t kDaysToUnix = 141427;
  static constexpr std::uint64_t kTo1601 = kDaysTo1601 * kUnitsPerDay;
  static constexpr std::uint64_t kToUnix = kDaysToUnix * kUnitsPerDay;

  // The platform clock, as a timestamp.
  static time_point now() noexcept;

  // Raw counts: a timestamp from FILETIME units and back.
  static constexpr std::uint64_t FromFileTime(std::uint64_t fileTime) noexcept { return fileTime + kTo1601; }
  static constexpr std::uint64_t ToFileTime(std::uint64_t timestamp) noexcept { return timestamp - kTo1601; }
  // FILETIME units of a Unix time given in 100-ns units (at or after 1970).
  static constexpr std::uint64_t FileTimeOfUnix(std::uint64_t unixUnits) noexcept {
    return unixUnits + (kToUnix - kTo1601);
  }
  // A timestamp from Unix milliseconds (at or after 1970) ...
  static constexpr std::uint64_t FromUnixMilliseconds(std::uint64_t ms) noexcept {
    return ms * kUnitsPerMillisecond + kToUnix;
  }
  // ... and the Unix milliseconds of a timestamp: 0 before 1970.
  static constexpr std::uint64_t ToUnixMilliseconds(std::uint64_t timestamp) noexcept {
    return timestamp < kToUnix ? 0 : (timestamp - kToUnix) / kUnitsPerMillisecond;
  }

  // ... and of FILETIME units (any 64-bit value).
  static constexpr std::uint64_t FileTimeToUnixMilliseconds(std::uint64_t fileTime) noexcept {
    return fileTime < kToUnix - kTo1601 ? 0 : (fileTime - (kToUnix - kTo1601)) / kUnitsPerMillisecond;
  }

  // The same instants as std::chrono time points, whose system clock counts
  // from the Unix epoch.
  static constexpr time_point FromTimestamp(std::uint64_t timestamp) noexcept {
    return time_point(duration(static_cast<rep>(timestamp)));
  }
  static constexpr std::uint64_t ToTimestamp(time_point t) noexcept {
    return static_cast<std::uint64_t>(t.time_since_epoch().count());
  }
  template <class Duration>
  static time_point from_sys(std::chrono::time_point<std::chrono::system_clock, Duration> t) noexcept {
    return time_point(std::chrono::duration_cast<duration>(t.time_since_epoch()) +
                      duration(static_cast<rep>(kToUnix)));
  }
  // Where the instant of `t` lies against the system clock's range: -1
  // before it, 1 after it, 0 inside. A coarser system clock (libc++ counts
  // microseconds) holds every 60-bit timestamp, a finer one (libstdc++
  // counts nanoseconds) may not. (A template, so that only the branch that
  // fits the system clock's ticks is compiled.)
  template <class Sys = std::chrono::system_clock>
  static int against_sys(time_point t) noexcept {
    if constexpr (std::ratio_less<typename Sys::period, period>::value) {
      const duration since1970 = t.time_since_epoch() - duration(static_cast<rep>(kToUnix));
      constexpr duration kLatest = std::chrono::floor<duration>(Sys::duration::max());
      constexpr duration kEarliest = std::chrono::ceil<duration>(Sys::duration::min());
      if (since1970 > kLatest) return 1;
      if (since1970 < kEarliest) return -1;
    }
    static_cast<void>(t);
    return 0;
  }
  // The system clock's time point, or its min() or max() when the instant
  // lies outside its range (against_sys).
  template <class Sys = std::chrono::system_clock>
  static typename Sys::time_point to_sys(time_point t) noexcept {
    using SysPoint = typename Sys::time_point;
    const int where = against_sys<Sys>(t);
    if (where > 0) return SysPoint::max();
    if (where < 0) return SysPoint::min();
    const duration since1970 = t.time_since_epoch() - duration(static_cast<rep>(kToUnix));
    return SysPoint(std::chrono::floor<typename Sys::duration>(since1970));
  }
};

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_PLATFORM_EPOCHS_H_
