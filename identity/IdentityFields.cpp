// The standard byte order of a key and the fields of the time-based layout,
// decoded in one place for every user (quarn-id among them).

#include <cstring>  // std::memcpy
#include <ratio>

#include "Quarn/Identities.h"
#include "platform/ByteOrder.h"
#include "platform/Epochs.h"

namespace Quarn {
namespace {

// The timestamp's unit: 100 ns.
using Units = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;

// Swaps the first three fields between the key's order (least significant
// byte first) and the standard one (most significant first); the last 8
// bytes stay. The swap is its own inverse.
void SwapFieldOrder(const unsigned char* from, unsigned char* to) {
  static constexpr unsigned char kFrom[16] = {3, 2, 1, 0, 5, 4, 7, 6,
                                              8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 16; ++i) to[i] = from[kFrom[i]];
}

// The time point of `since1970` on `Clock`, or the clock's min() or max()
// when it lies outside the clock's range. A template, so that only the
// branch that fits the clock's ticks is compiled: a coarser clock (libc++
// counts microseconds) holds every 60-bit timestamp, while the range of a
// finer one (libstdc++ counts nanoseconds) may be the narrower one.
template <class Clock>
typename Clock::time_point ClockTime(Units since1970) {
  if constexpr (std::ratio_less<typename Clock::period, Units::period>::value) {
    constexpr Units kLatest = std::chrono::floor<Units>(Clock::duration::max());
    constexpr Units kEarliest = std::chrono::ceil<Units>(Clock::duration::min());
    if (since1970 > kLatest) return Clock::time_point::max();
    if (since1970 < kEarliest) return Clock::time_point::min();
  }
  return typename Clock::time_point(std::chrono::floor<typename Clock::duration>(since1970));
}

}  // namespace

void Identity::rfcBytes(unsigned char (&bytes)[16]) const noexcept {
  SwapFieldOrder(key_, bytes);
}

Identity Identity::fromRfcBytes(const unsigned char* bytes) noexcept {
  unsigned char key[16];
  SwapFieldOrder(bytes, key);
  return Identity(key);
}

int Identity::version() const noexcept { return key_[7] >> 4; }

int Identity::variant() const noexcept {
  const unsigned top = key_[8];
  if ((top & 0x80u) == 0) return 0;
  if ((top & 0x40u) == 0) return 2;
  if ((top & 0x20u) == 0) return 6;
  return 7;
}

std::uint64_t Identity::timestamp() const noexcept {
  const std::uint64_t low = internal::LoadLittle32(key_);
  const std::uint64_t mid = internal::LoadLittle16(key_ + 4);
  const std::uint64_t high = internal::LoadLittle16(key_ + 6) & 0x0fffu;
  return low | (mid << 32) | (high << 48);
}

std::chrono::system_clock::time_point Identity::time() const {
  // Below 2^60, so the difference fits in 64 signed bits.
  return ClockTime<std::chrono::system_clock>(
      Units(static_cast<std::int64_t>(timestamp()) -
            static_cast<std::int64_t>(internal::kGregorianToUnix)));
}

std::uint16_t Identity::clockSequence() const noexcept {
  return static_cast<std::uint16_t>(((key_[8] & 0x3fu) << 8) | key_[9]);
}

void Identity::node(unsigned char (&node)[6]) const noexcept { std::memcpy(node, key_ + 10, 6); }

}  // namespace Quarn
