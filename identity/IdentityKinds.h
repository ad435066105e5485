// Random (version 4) and time-ordered (version 7) keys with their
// environment passed in. Identity::random and Identity::timeOrdered are the
// process-wide instances, with the system's clock and the random module
// (identity/Random.h); tests build their own with a clock, a random source
// and a pause of theirs, and the process-wide path checks no seam.

#ifndef QUARN_IDENTITY_IDENTITYKINDS_H_
#define QUARN_IDENTITY_IDENTITYKINDS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Quarn/Identities.h"
#include "platform/ByteOrder.h"
#include "platform/Epochs.h"

namespace Quarn {
namespace internal {

// Throws the std::system_error of Identity::random when the random source
// failed.
[[noreturn]] void ThrowRandomSourceFailed();

// A random key from 16 bytes of `source` (a callable like RandomSource).
// Random bytes in either order are random bytes: they are taken as the key,
// and its version and variant bits (key bytes 7 and 8, where the standard
// layout's bytes 6 and 8 land) set. Each half is changed as one word, so
// that the key leaves as two whole stores. Throws when `source` failed; no
// key is made from a partial draw.
template <class Source>
Identity MakeRandomKey(Source&& source) {
  unsigned char key[16];
  if (!source(key, sizeof key)) ThrowRandomSourceFailed();
  const std::uint64_t first = LoadLittle64(key), second = LoadLittle64(key + 8);
  StoreLittle64(key, (first & ~(std::uint64_t{0xf0} << 56)) | (std::uint64_t{0x40} << 56));
  StoreLittle64(key + 8, (second & ~std::uint64_t{0xc0}) | 0x80u);
  return Identity(key);
}

// The Unix time in milliseconds of a platform clock reading (100-ns units
// since 1601-01-01): 0 before 1970, and the field's last millisecond,
// 2^48 - 1, from the year 10889 on.
constexpr std::uint64_t kLatestMillisecond = (std::uint64_t{1} << 48) - 1;
constexpr std::uint64_t UnixMilliseconds(std::uint64_t since1601) noexcept {
  return KeyClock::FileTimeToUnixMilliseconds(since1601) < kLatestMillisecond
             ? KeyClock::FileTimeToUnixMilliseconds(since1601)
             : kLatestMillisecond;
}

// 64 bits for a time-ordered key whose random source failed: one step of
// the SplitMix64 mix over the clock reading, the key's time and counter, and
// where the caller's stack lies (its thread).
std::uint64_t MixWithoutSource(std::uint64_t reading, std::uint64_t value) noexcept;

// Time-ordered keys from an environment that gives
//   std::uint64_t Clock()           the wall clock, 100-ns units since 1601
//   bool Random(void*, std::size_t)  random bytes, false when it failed
//   void Pause()                    called between a key's step of the value
//                                   and its raise to a new millisecond
// The time and counter are one 64-bit value (milliseconds in the high 48
// bits, the counter in the low 16) moved on by one atomic step per key:
// every value comes from a successful change of the last value that raised
// it, so the values rise in the order of those changes, which orders every
// pair of calls one of which returned before the other began. A new
// millisecond raises the value to its start (the counter at zero), unless
// another thread has moved it there or beyond meanwhile.
//
// At the field's end the value saturates: once it comes within 2^32 of the
// greatest value (the last millisecond with the counter at 65535), every
// key moves it on with a compare-and-swap that stops at the greatest value,
// which every later key then repeats (with other random bits) instead of
// wrapping to zero.
template <class Environment>
class TimeOrderedKeys {
 public:
  constexpr explicit TimeOrderedKeys(Environment environment = Environment()) noexcept
      : environment_(environment) {}
  TimeOrderedKeys(const TimeOrderedKeys&) = delete;
  TimeOrderedKeys& operator=(const TimeOrderedKeys&) = delete;

  Identity Next() noexcept {
    const std::uint64_t reading = environment_.Clock();
    const std::uint64_t value = NextValue(UnixMilliseconds(reading) << 16);
    unsigned char random[8];
    const std::uint64_t bits = environment_.Random(random, sizeof random)
                                   ? LoadLittle64(random)
                                   : MixWithoutSource(reading, value);
    // The standard layout: 48 bits of milliseconds, the version, the
    // counter's high 12 bits (the first 8 bytes, most significant first,
    // are `high`); the variant, the counter's low 4 bits and 58 random bits
    // (byte 8's low two bits and bytes 9 to 15). The key holds the first
    // three fields least significant byte first.
    const std::uint64_t counter = value & 0xffffu;
    const std::uint64_t high = ((value >> 16) << 16) | 0x7000u | (counter >> 4);
    const std::uint64_t byte8 = 0x80u | ((counter & 0x0fu) << 2);
    unsigned char key[16];
    StoreLittle64(key, (high >> 32) | (((high >> 16) & 0xffffu) << 32) | ((high & 0xffffu) << 48));
    StoreLittle64(key + 8, (bits & ~std::uint64_t{0xfc}) | byte8);
    return Identity(key);
  }

 private:
  static constexpr std::uint64_t kGreatest = ~std::uint64_t{0};
  static constexpr std::uint64_t kSaturateFrom = kGreatest - (std::uint64_t{1} << 32);

  // The next value, at least `start` (the clock's millisecond, counter 0).
  std::uint64_t NextValue(std::uint64_t start) noexcept {
    for (;;) {
      if (saturating_.load(std::memory_order_relaxed)) return NextSaturating(start);
      const std::uint64_t last = last_.fetch_add(1, std::memory_order_relaxed);
      // The margin left below the greatest value is far more than the keys
      // that can step the value before every thread sees the flag.
      if (last >= kSaturateFrom) saturating_.store(true, std::memory_order_relaxed);
      const std::uint64_t value = last + 1;
      if (value >= start) return value;
      environment_.Pause();
      std::uint64_t seen = value;
      while (seen < start) {
        if (last_.compare_exchange_weak(seen, start, std::memory_order_relaxed)) return start;
      }
      // Another thread has moved it to `start` or beyond: the next step
      // gives a value above that.
    }
  }

  std::uint64_t NextSaturating(std::uint64_t start) noexcept {
    std::uint64_t seen = last_.load(std::memory_order_relaxed), next;
    do {
      next = seen == kGreatest ? kGreatest : seen + 1 > start ? seen + 1 : start;
    } while (!last_.compare_exchange_weak(seen, next, std::memory_order_relaxed));
    return next;
  }

  Environment environment_;
  // The last value handed out, on a cache line of its own; the flag on
  // another, which stays shared among the processors.
  alignas(64) std::atomic<std::uint64_t> last_{0};
  alignas(64) std::atomic<bool> saturating_{false};
};

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_IDENTITYKINDS_H_
