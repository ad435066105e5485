// The fields of a time-based key in the library's byte order, read straight
// from its bytes, so that the generator's tests need not trust the library's
// own accessors: the 60-bit timestamp (100-ns units since 1582-10-15), the
// 14-bit clock sequence and the 6-byte node.

#ifndef QUARN_TESTING_FIELDS_H_
#define QUARN_TESTING_FIELDS_H_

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

}  // namespace quarn_test

#endif  // QUARN_TESTING_FIELDS_H_
