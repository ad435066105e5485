// Quarn.Base key text forms: the free functions that convert a 16-byte key
// to and from its hyphenated, Base64 and four-integer forms, and the null key
// in each form. Quarn/Identities.h includes this header; Identity converts
// its own key through these functions.
//
// Threads: these functions keep no state and may be called from any thread
// at any time.

#ifndef QUARN_KEYFORMS_H_
#define QUARN_KEYFORMS_H_

#include <cstring>  // std::strlen for the inline KeyFromString

#include "Quarn/Export.h"            // QUARN_EXPORT
#include "Quarn/internal/Config.h"   // the feature tests
#include "Quarn/internal/KeyText.h"  // the text forms a unit compiled for them inlines

namespace Quarn {

// The null key in each form; the conversions below map them onto one another.
QUARN_EXPORT extern const unsigned char NullKey[16];
QUARN_EXPORT extern const char NullBase64Key[23];   // 22 'A' and a terminator
QUARN_EXPORT extern const char NullStringKey[37];   // "00000000-0000-...-000000000000"
QUARN_EXPORT extern const int NullIntKey[4];

// Writes the hyphenated form of `key` (36 lower-case characters and a
// terminator) into `text`.
// Inline in every x86-64 unit built with GCC or Clang, and then declared in
// a namespace of its own (Quarn/internal/KeyText.h), so that the library's
// function of the same name stays apart; the same holds for KeyFromString,
// and for KeyToBase64 in a unit compiled for AVX-512.
#if defined(QUARN_INTERNAL_INLINE_TEXT)
inline namespace QUARN_INTERNAL_TEXT_NAMESPACE {
inline void KeyToString(const unsigned char* key, char (&text)[37]) noexcept {
  internal::inline_text::WriteHyphenated(key, text);
}
}  // namespace QUARN_INTERNAL_TEXT_NAMESPACE
#else
QUARN_EXPORT void KeyToString(const unsigned char* key, char (&text)[37]) noexcept;
#endif

// Reads the hyphenated form. Each key byte comes from a two-character field at
// text positions 0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34,
// read as a "%2hx" conversion reads it (leading white space skipped, an
// optional sign or "0x", at most two characters counted from the first
// non-space one); the characters where the hyphens stand are not examined.
// Returns true when all 16 fields converted. A field that converts nothing
// returns false with the bytes of the fields before it stored and the rest of
// `key` unchanged. A text of fewer than 36 characters returns false, leaves
// `key` unchanged and is not read past its terminator; so does a null `text`.
// Inline in an x86-64 unit, which measures the text to its terminator first.
namespace internal {
// KeyFromString as the library reads it, whatever the unit inlines: the
// inline reading hands over to it every text that is not plain.
QUARN_EXPORT bool ReadKeyString(const char* text, unsigned char (&key)[16]) noexcept;
}  // namespace internal
#if defined(QUARN_INTERNAL_INLINE_TEXT)
inline namespace QUARN_INTERNAL_TEXT_NAMESPACE {
inline bool KeyFromString(const char* text, unsigned char (&key)[16]) noexcept {
  // At least 36 characters (measured to the terminator, never past it),
  // whose 32 digits read directly.
  if (text != nullptr && std::strlen(text) >= 36 &&
      internal::inline_text::ReadDigits(text, key)) {
    return true;
  }
  return internal::ReadKeyString(text, key);
}
}  // namespace QUARN_INTERNAL_TEXT_NAMESPACE
#else
QUARN_EXPORT bool KeyFromString(const char* text, unsigned char (&key)[16]) noexcept;
#endif

// Writes the 22-character Base64 form of `key` and a terminator into `text`.
#if defined(QUARN_INTERNAL_INLINE_BASE64)
inline namespace QUARN_INTERNAL_TEXT_NAMESPACE {
inline void KeyToBase64(const unsigned char* key, char (&text)[23]) noexcept {
  internal::inline_text::WriteBase64(key, text);
}
}  // namespace QUARN_INTERNAL_TEXT_NAMESPACE
#else
QUARN_EXPORT void KeyToBase64(const unsigned char* key, char (&text)[23]) noexcept;
#endif

// Reads the Base64 form from the first 22 characters of `text`; what follows
// them is ignored. White space among them is skipped; key bytes the remaining
// characters do not give are zero. Returns false, leaving `key` unchanged,
// for a character outside the alphabet (bytes 0x80-0xff included), any '=',
// a last significant character other than A, Q, g or w, a count of
// significant characters that does not leave two over when divided by four,
// a text of fewer than 22 characters (not read past its terminator), or a
// null `text`.
QUARN_EXPORT bool KeyFromBase64(const char* text, unsigned char (&key)[16]) noexcept;

// Writes the four-integer form: ints[i] = bytes 4i..4i+3, most significant
// first, read as two's complement.
QUARN_EXPORT void KeyToInts(const unsigned char* key, int (&ints)[4]) noexcept;

// Stores each integer's four bytes, most significant first. Always true.
QUARN_EXPORT bool KeyFromInts(const int* ints, unsigned char (&key)[16]) noexcept;

}  // namespace Quarn

#endif  // QUARN_KEYFORMS_H_
