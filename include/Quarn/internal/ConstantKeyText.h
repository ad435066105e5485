// Not part of the interface: the canonical key texts read in constant
// expressions, for Identity::fromText, Identity::fromRfcText and the
// literals of Quarn/Identities.h. Installed because that header includes it;
// callers never use it.
//
// Each reader takes exactly the texts the strict reading of the library
// takes (Identity::parse with TextReading::Strict, Identity::parseRfc) and
// gives the same bytes; the tests hold them to it. They work character by
// character, as a constant expression must; the library's own readers are
// the fast ones.

#ifndef QUARN_INTERNAL_CONSTANTKEYTEXT_H_
#define QUARN_INTERNAL_CONSTANTKEYTEXT_H_

#include <cstddef>      // std::size_t
#include <string_view>  // std::string_view

#include "Quarn/internal/KeyTextCommon.h"  // kBase64Alphabet

namespace Quarn {
namespace internal {

// The value of a hexadecimal digit of either case, or -1.
constexpr int ConstantHexValue(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The index of `c` in the Base64 alphabet, or -1.
constexpr int ConstantBase64Value(char c) noexcept {
  for (int i = 0; i < 64; ++i) {
    if (kBase64Alphabet[i] == c) return i;
  }
  return -1;
}

// 36 characters: 32 hexadecimal digits of either case, two to a byte, high
// digit first, with hyphens at 8, 13, 18 and 23 and nowhere else. Stores the
// 16 bytes in the order of the text and returns true; returns false and
// leaves `bytes` unchanged for any other text.
constexpr bool ReadConstantHyphenated(std::string_view text, unsigned char (&bytes)[16]) noexcept {
  if (text.size() != 36) return false;
  unsigned char read[16] = {};
  std::size_t at = 0;
  for (int i = 0; i < 16; ++i) {
    if (at == 8 || at == 13 || at == 18 || at == 23) {
      if (text[at] != '-') return false;
      ++at;
    }
    const int high = ConstantHexValue(text[at]), low = ConstantHexValue(text[at + 1]);
    if (high < 0 || low < 0) return false;
    read[i] = static_cast<unsigned char>((high << 4) | low);
    at += 2;
  }
  for (int i = 0; i < 16; ++i) bytes[i] = read[i];
  return true;
}

// 22 characters of the Base64 alphabet, the last one of A, Q, g and w (its
// low four bits lie beyond the 128). They encode the key with each group of
// four bytes reversed. Stores the key and returns true; returns false and
// leaves `key` unchanged for any other text.
constexpr bool ReadConstantBase64(std::string_view text, unsigned char (&key)[16]) noexcept {
  if (text.size() != 22) return false;
  unsigned char read[16] = {};
  unsigned bits = 0;  // what the characters so far give beyond whole bytes
  int pending = 0;    // how many such bits there are
  int stored = 0;
  for (const char c : text) {
    const int value = ConstantBase64Value(c);
    if (value < 0) return false;
    bits = (bits << 6) | static_cast<unsigned>(value);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      // Byte `stored` of the text is byte stored ^ 3 of the key.
      read[stored ^ 3] = static_cast<unsigned char>(bits >> pending);
      bits &= (1u << pending) - 1;
      ++stored;
    }
  }
  if (bits != 0) return false;  // the last character's low four bits
  for (int i = 0; i < 16; ++i) key[i] = read[i];
  return true;
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_CONSTANTKEYTEXT_H_
