// Not part of the interface: the hyphenated form with SSE2, which every
// x86-64 processor has, sixteen digits at a time. The library's SSE2 and
// SSSE3 implementations run these functions, and every x86-64 unit compiled
// for nothing wider inlines them (Quarn/internal/KeyText.h).
//
// Each function is always inlined into its caller, whose instruction set it
// then takes: no unit keeps a copy of its own, so none can reach a unit
// compiled for less (nothing takes their addresses).

#ifndef QUARN_INTERNAL_KEYTEXTSSE2_H_
#define QUARN_INTERNAL_KEYTEXTSSE2_H_

#include "Quarn/internal/Config.h"

#if defined(QUARN_INTERNAL_HAVE_SSE2)

#include <emmintrin.h>  // the SSE2 intrinsics

#include "Quarn/internal/KeyTextCommon.h"  // QUARN_INTERNAL_TEXT_INLINE, HasHyphens

namespace Quarn {
namespace internal {
namespace sse2_text {

// The 16 key bytes as 32 lower-case hexadecimal digits, in two registers.
QUARN_INTERNAL_TEXT_INLINE void HexDigits(const unsigned char* key, __m128i& first,
                                          __m128i& second) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
  const __m128i low = _mm_and_si128(bytes, low4);
  // Nibbles in text order: high digit, then low digit, of each byte.
  const __m128i n0 = _mm_unpacklo_epi8(high, low);
  const __m128i n1 = _mm_unpackhi_epi8(high, low);
  // '0' + n, and 'a' - 10 - '0' = 39 more for n above 9.
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i gap = _mm_set1_epi8(39);
  first = _mm_add_epi8(_mm_add_epi8(n0, zero), _mm_and_si128(_mm_cmpgt_epi8(n0, nine), gap));
  second = _mm_add_epi8(_mm_add_epi8(n1, zero), _mm_and_si128(_mm_cmpgt_epi8(n1, nine), gap));
}

// Values of 16 hexadecimal digits; `good` keeps a set bit only in the lanes
// that hold one (it starts all set). Unsigned bytes: a digit is c - '0'
// below 10, a letter (c | 0x20) - 'a' below 6, and the smaller of the two
// (the letter's plus 10) is the value of either.
QUARN_INTERNAL_TEXT_INLINE __m128i HexValues(__m128i c, __m128i& good) {
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  good = _mm_and_si128(good, _mm_or_si128(isDigit, isLetter));
  return _mm_min_epu8(digit, _mm_add_epi8(letter, _mm_set1_epi8(10)));
}

// Eight bytes from 16 digit values: each pair (high, low) becomes high*16+low.
QUARN_INTERNAL_TEXT_INLINE __m128i PairDigits(__m128i values) {
  const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00ff)), 4);
  const __m128i low = _mm_srli_epi16(values, 8);
  return _mm_or_si128(high, low);
}

// A mask of the bytes `first` to `last`.
#define QUARN_INTERNAL_SSE2_LANES(first, last) \
  _mm_setr_epi8(0 >= first && 0 <= last ? -1 : 0, 1 >= first && 1 <= last ? -1 : 0,       \
                2 >= first && 2 <= last ? -1 : 0, 3 >= first && 3 <= last ? -1 : 0,       \
                4 >= first && 4 <= last ? -1 : 0, 5 >= first && 5 <= last ? -1 : 0,       \
                6 >= first && 6 <= last ? -1 : 0, 7 >= first && 7 <= last ? -1 : 0,       \
                8 >= first && 8 <= last ? -1 : 0, 9 >= first && 9 <= last ? -1 : 0,       \
                10 >= first && 10 <= last ? -1 : 0, 11 >= first && 11 <= last ? -1 : 0,   \
                12 >= first && 12 <= last ? -1 : 0, 13 >= first && 13 <= last ? -1 : 0,   \
                14 >= first && 14 <= last ? -1 : 0, 15 >= first && 15 <= last ? -1 : 0)

// Writes the hyphenated form of the 16 bytes at `key`, 36 characters and a
// terminator, to `text`: the digits moved to their places by whole-register
// byte shifts, without a round trip through memory.
QUARN_INTERNAL_TEXT_INLINE void WriteHyphenated(const unsigned char* key, char* text) {
  __m128i first, second;  // digits 0-15 and 16-31
  HexDigits(key, first, second);
  // Characters 0-15: digits 0-7, '-', digits 8-11, '-', digits 12-13.
  const __m128i head = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(first, QUARN_INTERNAL_SSE2_LANES(0, 7)),
                   _mm_and_si128(_mm_slli_si128(first, 1), QUARN_INTERNAL_SSE2_LANES(9, 12))),
      _mm_or_si128(_mm_and_si128(_mm_slli_si128(first, 2), QUARN_INTERNAL_SSE2_LANES(14, 15)),
                   _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, '-', 0, 0, 0, 0, '-', 0, 0)));
  // Characters 16-31: digits 14-15, '-', digits 16-19, '-', digits 20-27.
  const __m128i middle = _mm_or_si128(
      _mm_or_si128(_mm_srli_si128(first, 14),
                   _mm_and_si128(_mm_slli_si128(second, 3), QUARN_INTERNAL_SSE2_LANES(3, 6))),
      _mm_or_si128(_mm_slli_si128(_mm_srli_si128(second, 4), 8),
                   _mm_setr_epi8(0, 0, '-', 0, 0, 0, 0, '-', 0, 0, 0, 0, 0, 0, 0, 0)));
  // Characters 21-36: digits 18-19, '-', digits 20-31 and the terminator
  // (the zero the shift brings in), stored over the end of the middle.
  const __m128i tail = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(_mm_srli_si128(second, 2), QUARN_INTERNAL_SSE2_LANES(0, 1)),
                   _mm_and_si128(_mm_srli_si128(second, 1), QUARN_INTERNAL_SSE2_LANES(3, 15))),
      _mm_setr_epi8(0, 0, '-', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text), head);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16), middle);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 21), tail);
}
// Reads the 32 digits of a hyphenated text at `text`: true, with the key
// written to `key`, when every one is a hexadecimal digit of either case;
// false, `key` untouched, otherwise. The characters where the hyphens stand
// are not read. REQUIRES: 36 readable characters at `text`.
QUARN_INTERNAL_TEXT_INLINE bool ReadDigits(const char* text, unsigned char* key) {
  // Digits 0-15 from characters 0-7, 9-12 and 14-17; digits 16-31 from
  // characters 19-22 and 24-35: four loads, moved together by byte shifts.
  const auto load = [text](int at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
  };
  const __m128i chars0 = load(0);
  const __m128i first = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(chars0, QUARN_INTERNAL_SSE2_LANES(0, 7)),
                   _mm_and_si128(_mm_srli_si128(chars0, 1), QUARN_INTERNAL_SSE2_LANES(8, 11))),
      _mm_and_si128(load(2), QUARN_INTERNAL_SSE2_LANES(12, 15)));
  const __m128i second = _mm_or_si128(_mm_and_si128(load(19), QUARN_INTERNAL_SSE2_LANES(0, 3)),
                                      _mm_and_si128(load(20), QUARN_INTERNAL_SSE2_LANES(4, 15)));
  __m128i good = _mm_set1_epi8(-1);
  const __m128i v0 = HexValues(first, good);
  const __m128i v1 = HexValues(second, good);
  if (_mm_movemask_epi8(good) != 0xffff) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key),
                   _mm_packus_epi16(PairDigits(v0), PairDigits(v1)));
  return true;
}

#undef QUARN_INTERNAL_SSE2_LANES

}  // namespace sse2_text
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_SSE2

#endif  // QUARN_INTERNAL_KEYTEXTSSE2_H_
