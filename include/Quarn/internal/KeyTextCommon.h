// Not part of the interface: the characters of the key text forms, which the
// library's implementations share with the inline forms
// (Quarn/internal/KeyText.h), and the mark of the inline forms' helpers.
// Installed because Quarn/Identities.h includes it; callers never use it.

#ifndef QUARN_INTERNAL_KEYTEXTCOMMON_H_
#define QUARN_INTERNAL_KEYTEXTCOMMON_H_

#include <cstddef>  // std::size_t

#include "Quarn/internal/Config.h"

// QUARN_INTERNAL_TEXT_INLINE: a helper of the text forms, inlined into every
// caller at every optimisation level, so that it takes the caller's
// instruction set and leaves no copy of its own for the linker to share
// between units compiled for different sets. Nothing takes the address of
// such a helper.
#if defined(QUARN_INTERNAL_GNU)
#define QUARN_INTERNAL_TEXT_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define QUARN_INTERNAL_TEXT_INLINE __forceinline
#else
#define QUARN_INTERNAL_TEXT_INLINE inline
#endif

namespace Quarn {
namespace internal {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value the lookup tables give a character outside their alphabet.
inline constexpr unsigned char kInvalid = 0x80;

// Whether hyphens stand at 8, 13, 18 and 23 of the hyphenated text at
// `text`. REQUIRES: 24 readable characters at `text`.
QUARN_INTERNAL_TEXT_INLINE bool HasHyphens(const char* text) {
  return ((text[8] ^ '-') | (text[13] ^ '-') | (text[18] ^ '-') | (text[23] ^ '-')) == 0;
}

// The key of a canonical hyphenated text of `length` characters at `text`,
// its digits read by `ReadDigits` (a set's kernel): true, with the key
// written to `key`, for exactly the texts the library's readings find
// canonical; false for every other one, which the library then reads.
// Reads nothing outside the `length` characters.
template <bool (*ReadDigits)(const char*, unsigned char*)>
QUARN_INTERNAL_TEXT_INLINE bool ReadCanonicalHyphenated(const char* text, std::size_t length,
                                                        unsigned char* key) {
  return length == 36 && HasHyphens(text) && ReadDigits(text, key);
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_KEYTEXTCOMMON_H_
