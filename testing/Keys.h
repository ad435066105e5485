// Keys and identities for the tests, built from a few bytes, a number or a
// text; an identity's RFC text; and the printer that shows an identity in a
// test's messages.

#ifndef QUARN_TESTING_KEYS_H_
#define QUARN_TESTING_KEYS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Quarn/Identities.h"

namespace Quarn {
// Prints an identity in its hyphenated form in test messages.
inline void PrintTo(const Identity& identity, std::ostream* out) {
  char text[37];
  identity.string(text);
  *out << text;
}
}  // namespace Quarn

namespace quarn_test {

// A key's bytes, as the key forms take and give them.
using Key = std::vector<unsigned char>;

// The bytes given, in order.
inline Key KeyOf(std::initializer_list<int> bytes) {
  Key key;
  for (int b : bytes) key.push_back(static_cast<unsigned char>(b));
  return key;
}

// Sixteen bytes of `value`.
inline Key Filled(int value) { return Key(16, static_cast<unsigned char>(value)); }

// The identity whose key starts with `bytes` (at most 16) and is zero after.
inline Quarn::Identity IdOfBytes(std::initializer_list<int> bytes) {
  unsigned char key[16] = {};
  std::size_t i = 0;
  for (int b : bytes) {
    if (i == sizeof key) break;
    key[i++] = static_cast<unsigned char>(b);
  }
  return Quarn::Identity(key);
}

// The identity whose every key byte is `value`.
inline Quarn::Identity IdFilled(int value) {
  unsigned char key[16];
  std::memset(key, value, sizeof key);
  return Quarn::Identity(key);
}

// The identity whose byte 0 is `first`, byte 15 is `last` and every other
// byte is `fill`.
inline Quarn::Identity Id(unsigned char first, unsigned char last = 0, unsigned char fill = 0) {
  unsigned char key[16];
  std::memset(key, fill, sizeof key);
  key[0] = first;
  key[15] = last;
  return Quarn::Identity(key);
}

inline Quarn::Identity NullId() { return Quarn::Identity(Quarn::NullKey); }

// The identity whose key counts up from `first`: first, first + 1, ...
// (modulo 256).
inline Quarn::Identity IdCounting(unsigned char first) {
  unsigned char key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(first + i);
  return Quarn::Identity(key);
}

// The identity whose last four key bytes hold `n` big-endian, after `first`
// in byte 0 and `fill` in bytes 1 to 11: numbered identities that differ in
// nothing else, in the order of their numbers.
inline Quarn::Identity IdNumbered(std::uint32_t n, unsigned char first = 0, unsigned char fill = 0) {
  unsigned char key[16];
  std::memset(key, fill, sizeof key);
  key[0] = first;
  for (int i = 0; i < 4; ++i) key[15 - i] = static_cast<unsigned char>(n >> (8 * i));
  return Quarn::Identity(key);
}

// The identity of a hyphenated text in the library's form; the test fails
// (and the null identity comes back) when the text does not read.
inline Quarn::Identity IdFromText(const char* hyphenated) {
  unsigned char key[16];
  if (!Quarn::KeyFromString(hyphenated, key)) {
    ADD_FAILURE() << "not a key: " << hyphenated;
    return NullId();
  }
  return Quarn::Identity(key);
}

// The identity of an RFC text; the test fails (and the null identity comes
// back) when the text does not read.
inline Quarn::Identity IdFromRfc(const char* text) {
  const std::optional<Quarn::Identity> id = Quarn::Identity::parseRfc(text);
  if (!id.has_value()) ADD_FAILURE() << "not an RFC text: " << text;
  return id.value_or(NullId());
}

// The RFC text of an identity (its standard bytes, hyphenated).
inline std::string Rfc(const Quarn::Identity& id) {
  char text[37];
  id.rfcString(text);
  return std::string(text, 36);
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_KEYS_H_
