// The generator of fresh time-based keys (RFC 4122 version 1 layout, fields
// least significant byte first). Identity's default constructor is its only
// public way in.

#ifndef QUARN_IDENTITY_GENERATOR_H_
#define QUARN_IDENTITY_GENERATOR_H_

#include <cstdint>

namespace Quarn {
namespace internal {

// 100-ns units from 1582-10-15 (the RFC 4122 epoch) to 1601-01-01: 6653 days.
constexpr std::uint64_t kGregorianTo1601 = 5748192000000000ull;

// Fills `key` with a fresh key. Thread-safe; cannot fail. Layout:
//   bytes 0-3   timestamp bits 0-31, least significant byte first
//   bytes 4-5   timestamp bits 32-47, least significant byte first
//   bytes 6-7   (timestamp bits 48-59) | 0x1000, least significant byte first
//   byte  8     (clock sequence bits 8-13) | 0x80
//   byte  9     clock sequence bits 0-7
//   bytes 10-15 the node identifier
// Timestamps rise strictly within a process; one clock value serves at most
// 1025 keys, after which the call waits for the clock to move.
void GenerateKey(unsigned char (&key)[16]);

// Test seam: a replacement for the platform clock (100-ns units since
// 1601-01-01 UTC), or null for the platform clock again.
using ClockFunction = std::uint64_t (*)();
void SetClockForTesting(ClockFunction clock);

// Test seam: forgets every process-wide fact of the generator, as if the
// process had just started (the files are read again by the next key).
void ResetGeneratorForTesting();

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_GENERATOR_H_
