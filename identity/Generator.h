// The generator of fresh time-based keys (RFC 4122 version 1 layout, fields
// least significant byte first). Identity's default constructor and
// Identity::generate are its only public ways in; the process has one
// generator (identity/Generator.cpp), an instance of the generator type of
// identity/KeyGenerator.h on the platform's clock, random source and files.
//
// Threads: every function here may be called from any number of threads at
// once. A key takes no lock: it reads the clock and moves the run state on
// with one compare-and-swap, also when it starts a new run (the clock passed
// the last timestamp). Only a clock set back, the first key of a child
// after fork (and a new base for the run state, about every 20 days of
// clock time) take the generator's lock, a std::mutex, on which a waiter
// sleeps; the first key of a process is made by one of the callers that
// find the generator not yet started, after each has read the files, while
// the others yield until it is made. No function here is
// async-signal-safe: a signal handler that makes a key while the same
// thread is inside one of them may wait for good.

#ifndef QUARN_IDENTITY_GENERATOR_H_
#define QUARN_IDENTITY_GENERATOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/ByteOrder.h"

namespace Quarn {
namespace internal {

// Fills `key` with a fresh key. Cannot fail. Layout:
//   bytes 0-3   timestamp bits 0-31, least significant byte first
//   bytes 4-5   timestamp bits 32-47, least significant byte first
//   bytes 6-7   (timestamp bits 48-59) | 0x1000, least significant byte first
//   byte  8     (clock sequence bits 8-13) | 0x80
//   byte  9     clock sequence bits 0-7
//   bytes 10-15 the node identifier
// Timestamps rise strictly within an era (the keys between two clock
// set-backs, or between the start of the process or of a child after fork and
// the first set-back), and all keys of an era share one clock sequence; a
// set-back moves the sequence on by exactly one, whichever threads race it,
// so the sequence comes round to a value it had after 16,384 set-backs.
// No timestamp runs more than 1024 units ahead of the clock reading that
// allowed it: one clock value serves at most 1025 keys, after which the call
// waits for the clock to show a new value (a lower one ends the wait too).
void GenerateKey(unsigned char (&key)[16]) noexcept;

// A run of fresh keys: timestamps first .. first + count - 1, all with the
// same clock sequence and node, whose key bytes 8-15 `tail` holds in order.
struct KeyRun {
  std::uint64_t first;
  std::size_t count;
  unsigned char tail[8];
};

// Reserves between 1 and min(wanted, 1025) consecutive fresh timestamps,
// exactly those that as many GenerateKey calls in a row would take.
// REQUIRES: wanted > 0.
KeyRun ReserveKeys(std::size_t wanted) noexcept;

// time_low, time_mid and time_hi_and_version, each least significant byte
// first, are together the 60-bit timestamp with the version 1 above it, as
// one little-endian 64-bit word of the key.
constexpr std::uint64_t kTimestampBits = (std::uint64_t{1} << 60) - 1;
constexpr std::uint64_t kVersion1 = std::uint64_t{1} << 60;

// Writes the key of `timestamp` in `run` (REQUIRES: a timestamp of the run).
inline void ComposeKey(const KeyRun& run, std::uint64_t timestamp, unsigned char (&key)[16]) noexcept {
  StoreLittle64(key, (timestamp & kTimestampBits) | kVersion1);
  std::memcpy(key + 8, run.tail, 8);
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_GENERATOR_H_
