// The fields of a time-based key in the library's byte order, read straight
// from its bytes, so that the generator's tests need not trust the library's
// own accessors: the 60-bit timestamp (100-ns units since 1582-10-15), the
// 14-bit clock sequence and the 6-byte node. And the time of a time-ordered
// key, in Unix milliseconds beside the system clock's.

#ifndef QUARN_TESTING_FIELDS_H_
#define QUARN_TESTING_FIELDS_H_

#include <chrono>
#include <cstdint>
#include <string>

#include "Quarn/Identities.h"

namespace quarn_test {

struct KeyFields {
  std::uint64_t timestamp;
  unsigned sequence;  // 14 bits
  std::string node;   // 6 bytes
};

// The time-low field is stored least significant byte first, the rest of
// the timestamp after it; the version's four bits top byte 7.
inline KeyFields FieldsOf(const unsigned char (&key)[16]) {
  KeyFields f{0, 0, std::string(reinterpret_cast<const char*>(key + 10), 6)};
  for (int i = 3; i >= 0; --i) f.timestamp = (f.timestamp << 8) | key[i];
  f.timestamp |= std::uint64_t{key[4]} << 32 | std::uint64_t{key[5]} << 40;
  f.timestamp |= std::uint64_t{key[6]} << 48 | std::uint64_t{key[7] & 0x0fu} << 56;
  f.sequence = (unsigned{key[8]} & 0x3fu) << 8 | key[9];
  return f;
}

inline KeyFields FieldsOf(const Quarn::Identity& id) {
  unsigned char key[16];
  id.key(key);
  return FieldsOf(key);
}

// The Unix time in milliseconds in the first 48 bits of the standard bytes.
inline std::uint64_t Milliseconds(const Quarn::Identity& id) {
  unsigned char bytes[16];
  id.rfcBytes(bytes);
  std::uint64_t ms = 0;
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | bytes[i];
  return ms;
}

// The system clock's Unix time in milliseconds.
inline std::uint64_t NowMilliseconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_FIELDS_H_
