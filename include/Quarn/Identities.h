// Quarn.Base identities: the 16-byte key, its three text forms, and the
// Identity value type that names every identified thing.
//
// A key is 16 unsigned bytes, byte 0 first; the null key is all zero. It has
// three external forms:
//   - hyphenated: 36 lower-case hexadecimal digits and hyphens,
//     "00010203-0405-0607-0809-0a0b0c0d0e0f" for the key 00 01 .. 0f;
//   - Base64: 22 characters of the standard alphabet, encoding the key with
//     each group of four bytes reversed ("AwIBAAcGBQQLCgkIDw4NDA" for the key
//     above); the last character is always one of A, Q, g, w;
//   - four integers: integer i holds bytes 4i..4i+3, byte 4i most significant.
//
// Threads: the key-form functions keep no state and may be called from any
// thread at any time. An Identity is a plain value. Only the default
// constructor touches process-wide state (the generator of fresh keys), and
// the library serialises that itself: identities may be generated on any
// number of threads at once and are all distinct.

#ifndef QUARN_IDENTITIES_H_
#define QUARN_IDENTITIES_H_

#include <cstddef>  // std::size_t for generate
#include <cstdint>  // std::uint64_t for the word-wise comparison
#include <cstring>  // std::memcpy, std::memcmp for the inline comparisons

#include "Quarn/Export.h"  // QUARN_EXPORT

namespace Quarn {

class Object;

// The null key in each form; the conversions below map them onto one another.
QUARN_EXPORT extern const unsigned char NullKey[16];
QUARN_EXPORT extern const char NullBase64Key[23];   // 22 'A' and a terminator
QUARN_EXPORT extern const char NullStringKey[37];   // "00000000-0000-...-000000000000"
QUARN_EXPORT extern const int NullIntKey[4];

// Writes the hyphenated form of `key` (36 lower-case characters and a
// terminator) into `text`.
QUARN_EXPORT void KeyToString(const unsigned char* key, char (&text)[37]);

// Reads the hyphenated form. Each key byte comes from a two-character field at
// text positions 0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34,
// read as a "%2hx" conversion reads it (leading white space skipped, an
// optional sign or "0x", at most two characters counted from the first
// non-space one); the characters where the hyphens stand are not examined.
// Returns true when all 16 fields converted. A field that converts nothing
// returns false with the bytes of the fields before it stored and the rest of
// `key` unchanged. A text of fewer than 36 characters returns false, leaves
// `key` unchanged and is not read past its terminator.
QUARN_EXPORT bool KeyFromString(const char* text, unsigned char (&key)[16]);

// Writes the 22-character Base64 form of `key` and a terminator into `text`.
QUARN_EXPORT void KeyToBase64(const unsigned char* key, char (&text)[23]);

// Reads the Base64 form from the first 22 characters of `text`; what follows
// them is ignored. White space among them is skipped; key bytes the remaining
// characters do not give are zero. Returns false, leaving `key` unchanged,
// for a character outside the alphabet (bytes 0x80-0xff included), any '=',
// a last significant character other than A, Q, g or w, a count of
// significant characters that does not leave two over when divided by four,
// or a text of fewer than 22 characters (not read past its terminator).
QUARN_EXPORT bool KeyFromBase64(const char* text, unsigned char (&key)[16]);

// Writes the four-integer form: ints[i] = bytes 4i..4i+3, most significant
// first, read as two's complement.
QUARN_EXPORT void KeyToInts(const unsigned char* key, int (&ints)[4]);

// Stores each integer's four bytes, most significant first. Always true.
QUARN_EXPORT bool KeyFromInts(const int* ints, unsigned char (&key)[16]);

// A 16-byte key as a value. Intentionally copyable: copying copies the bytes.
// Ordered by the key's bytes as unsigned values, byte 0 most significant; the
// null identity (all zero) orders before every other.
class QUARN_EXPORT Identity {
 public:
  // A fresh identity from the generator: a time-based key with version 1 and
  // the RFC 4122 variant, never null, distinct from every other key this
  // process generates (also across threads and after fork). Never fails,
  // never allocates; waits only when more than 1025 keys fall within one
  // 100-ns clock unit.
  Identity() noexcept;

  // Fills out[0 .. count-1] with fresh identities: the keys that `count`
  // default constructions in a row would give (timestamps rising strictly),
  // taken up to 1025 at a time from the generator's shared state. Nothing
  // happens for count 0. REQUIRES: out points to `count` identities.
  static void generate(Identity* out, std::size_t count) noexcept;

  // Copies 16 bytes from `key`.
  explicit Identity(const unsigned char* key) { std::memcpy(key_, key, 16); }

  // The key of a zero-terminated text of exactly 22 characters (Base64 form)
  // or exactly 36 characters (hyphenated form); the null identity for any
  // other length or a text the conversion rejects.
  explicit Identity(const char* text);

  // A copy of the identity that `object->id()` returns. REQUIRES: object is
  // not null.
  explicit Identity(const Object* object);

  // Copying copies the 16 bytes; destruction does nothing.
  Identity(const Identity& other) = default;
  Identity& operator=(const Identity& other) = default;
  ~Identity() = default;

  // True when all 16 bytes are equal.
  bool operator==(const Identity& other) const {
    return std::memcmp(key_, other.key_, 16) == 0;
  }
  // True when any byte differs.
  bool operator!=(const Identity& other) const { return !(*this == other); }
  // True when this identity orders before `other`: at the first byte where
  // they differ, this one's is the smaller as an unsigned value.
  bool operator<(const Identity& other) const {
    // Two big-endian 64-bit words compare exactly as the 16 unsigned bytes.
    const std::uint64_t a = HighWord(), b = other.HighWord();
    if (a != b) return a < b;
    return LowWord() < other.LowWord();
  }

  // True when all 16 bytes are zero.
  bool isNull() const { return (HighWord() | LowWord()) == 0; }

  // Copies the key into `key`.
  void key(unsigned char (&key)[16]) const { std::memcpy(key, key_, 16); }

  // Writes the hyphenated form (KeyToString of the key).
  void string(char (&text)[37]) const { KeyToString(key_, text); }

  // Writes the Base64 form (KeyToBase64 of the key).
  void base64(char (&text)[23]) const { KeyToBase64(key_, text); }

 private:
  static std::uint64_t BigEndian64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#elif !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
    v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
#endif
    return v;
  }
  std::uint64_t HighWord() const { return BigEndian64(key_); }
  std::uint64_t LowWord() const { return BigEndian64(key_ + 8); }

  unsigned char key_[16];
};

}  // namespace Quarn

#endif  // QUARN_IDENTITIES_H_
