// What every implementation of the key text forms shares: the lookup tables,
// each built by the compiler so that none costs anything at load time, and
// the word layout of the Base64 form.

#ifndef QUARN_IDENTITY_KEYFORMSCOMMON_H_
#define QUARN_IDENTITY_KEYFORMSCOMMON_H_

#include <cstdint>

#include "Quarn/internal/KeyTextCommon.h"  // kBase64Alphabet, kHexDigits, kInvalid
#include "identity/KeyForms.h"       // PlainReading
#include "platform/ByteOrder.h"

namespace Quarn {
namespace internal {

// Where the two characters of key byte i stand in the hyphenated form; the
// hyphens stand at 8, 13, 18 and 23.
inline constexpr unsigned char kHexFieldAt[16] = {0,  2,  4,  6,  9,  11, 14, 16,
                                                  19, 21, 24, 26, 28, 30, 32, 34};

// Base64 alphabet index of each byte, kInvalid for everything else (white
// space and '=' included).
struct Base64Table {
  unsigned char value[256];
  constexpr Base64Table() : value() {
    for (int c = 0; c < 256; ++c) value[c] = kInvalid;
    for (int i = 0; i < 64; ++i) {
      value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<unsigned char>(i);
    }
  }
};
inline constexpr Base64Table kBase64Value;

// Hexadecimal value of each byte, kInvalid for non-digits (NUL included).
struct HexTable {
  unsigned char value[256];
  constexpr HexTable() : value() {
    for (int c = 0; c < 256; ++c) value[c] = kInvalid;
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<unsigned char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<unsigned char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<unsigned char>(c - 'A' + 10);
  }
};
inline constexpr HexTable kHexValue;

// The library's table of hexadecimal digit pairs: the two digits of each
// byte value, high digit first, in the case of `digits` (lower case for the
// hyphenated form; the dump builds its upper-case one).
struct HexPairs {
  char pair[256][2];
  constexpr explicit HexPairs(const char (&digits)[17]) : pair() {
    for (int b = 0; b < 256; ++b) {
      pair[b][0] = digits[b >> 4];
      pair[b][1] = digits[b & 0x0f];
    }
  }
};
inline constexpr HexPairs kHexPairs(kHexDigits);

// Two Base64 characters for each 12-bit value, first character first.
struct Base64Pairs {
  char pair[4096][2];
  constexpr Base64Pairs() : pair() {
    for (int v = 0; v < 4096; ++v) {
      pair[v][0] = kBase64Alphabet[v >> 6];
      pair[v][1] = kBase64Alphabet[v & 0x3f];
    }
  }
};
inline constexpr Base64Pairs kBase64Pairs;

// White space as isspace judges it in the C locale; bytes 0x80-0xff never are.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The Base64 form encodes the key with each group of four bytes reversed:
// the four groups read as little-endian words, most significant first, make
// 128 bits, `high` and `low`; this stores them back into the key.
inline void StoreBase64Words(std::uint64_t high, std::uint64_t low, unsigned char (&key)[16]) {
  StoreLittle32(key, static_cast<std::uint32_t>(high >> 32));
  StoreLittle32(key + 4, static_cast<std::uint32_t>(high));
  StoreLittle32(key + 8, static_cast<std::uint32_t>(low >> 32));
  StoreLittle32(key + 12, static_cast<std::uint32_t>(low));
}

// The key from the 24-bit groups of Base64 characters 0-15 (`g`) and 6-21
// (`h`): h[2] holds characters 14-17 and h[3] characters 18-21, whose last
// four bits lie beyond the 128 and must be zero.
inline PlainReading Base64Combine(const std::uint32_t (&g)[4], const std::uint32_t (&h)[4],
                                  unsigned char (&key)[16]) {
  if ((h[3] & 0x0f) != 0) return PlainReading::kRejected;
  const std::uint64_t high =
      (std::uint64_t{g[0]} << 40) | (std::uint64_t{g[1]} << 16) | (g[2] >> 8);
  const std::uint64_t low = (std::uint64_t{g[2] & 0xff} << 56) | (std::uint64_t{g[3]} << 32) |
                            (std::uint64_t{h[2] & 0xfff} << 20) | (h[3] >> 4);
  StoreBase64Words(high, low, key);
  return PlainReading::kKey;
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_KEYFORMSCOMMON_H_
