// Test seams of the random and time-ordered keys (Identity::random,
// Identity::timeOrdered).

#ifndef QUARN_IDENTITY_IDENTITYKINDS_H_
#define QUARN_IDENTITY_IDENTITYKINDS_H_

#include <cstddef>
#include <cstdint>

namespace Quarn {
namespace internal {

// A source of random bytes: fills `size` bytes at `out`, false on failure.
using RandomSource = bool (*)(void* out, std::size_t size);

// Test seam: a replacement for the secure generator that random and
// time-ordered keys draw from, or null for the platform's again. Every
// thread's buffered bytes are dropped, so that the next key draws from the
// new source.
// REQUIRES: no other thread is making random or time-ordered keys.
void SetRandomSourceForTesting(RandomSource source);

// Test seam: a replacement for the clock of time-ordered keys (100-ns units
// since 1601-01-01 UTC), or null for the key clock again.
using ClockFunction = std::uint64_t (*)();
void SetClockForTesting(ClockFunction clock);

// Test seam: forgets the last time-ordered key, as if the process had just
// started. REQUIRES: no other thread is making time-ordered keys.
void ResetTimeOrderedForTesting();

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_IDENTITYKINDS_H_
