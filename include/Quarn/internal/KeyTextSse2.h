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

// Each of 16 nibbles as its lower-case digit: '0' + n, and 'a' - 10 - '0' =
// 39 more for n above 9.
QUARN_INTERNAL_TEXT_INLINE __m128i Digits(__m128i n) {
  const __m128i above9 = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8(39));
  return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), above9);
}

// The 16 key bytes as 32 lower-case hexadecimal digits, in two registers.
QUARN_INTERNAL_TEXT_INLINE void HexDigits(const unsigned char* key, __m128i& first,
                                          __m128i& second) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  // Each nibble as its digit before they are interleaved, so that the two
  // conversions run side by side.
  const __m128i high = Digits(_mm_and_si128(_mm_srli_epi16(bytes, 4), low4));
  const __m128i low = Digits(_mm_and_si128(bytes, low4));
  // In text order: high digit, then low digit, of each byte.
  first = _mm_unpacklo_epi8(high, low);
  second = _mm_unpackhi_epi8(high, low);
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
// terminator, to `text`. The digits move to their places by 64-bit shifts,
// which leave zeros where the hyphens go, with few instructions and a short
// chain from the key to the stores.
QUARN_INTERNAL_TEXT_INLINE void WriteHyphenated(const unsigned char* key, char* text) {
  __m128i first, second;  // digits 0-15 and 16-31
  HexDigits(key, first, second);
  // Characters 0-15: digits 0-7, '-', digits 8-11, '-', digits 12-13. The
  // high half from digits 8-15: 8-11 one character up, 12-13 at the top.
  const __m128i runs = _mm_or_si128(
      _mm_or_si128(_mm_srli_epi64(_mm_slli_epi64(first, 32), 24),
                   _mm_slli_epi64(_mm_srli_epi64(first, 32), 48)),
      _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, '-', 0, 0, 0, 0, '-', 0, 0));
  const __m128i head =
      _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(runs), _mm_castsi128_pd(first)));
  // Characters 16-23: digits 14-15, '-', digits 16-19, '-'; 24-31: digits
  // 20-27.
  const __m128i joint = _mm_or_si128(
      _mm_or_si128(_mm_srli_si128(first, 14), _mm_srli_epi64(_mm_slli_epi64(second, 32), 8)),
      _mm_setr_epi8(0, 0, '-', 0, 0, 0, 0, '-', 0, 0, 0, 0, 0, 0, 0, 0));
  const __m128i middle = _mm_unpacklo_epi64(joint, _mm_srli_si128(second, 4));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text), head);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16), middle);
  // Characters 28-35: digits 24-31 (28-31 once more, the same; __m64, like
  // __m128i, may alias any object); then the terminator.
  _mm_storeh_pi(reinterpret_cast<__m64*>(text + 28), _mm_castsi128_ps(second));
  text[36] = '\0';
}

// The 16 characters at `p`. (A helper, not a lambda: a lambda's call
// operator may be left out of line, under a name every unit shares.)
QUARN_INTERNAL_TEXT_INLINE __m128i Load16(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Reads the 32 digits of a hyphenated text at `text`: true, with the key
// written to `key`, when every one is a hexadecimal digit of either case;
// false, `key` untouched, otherwise. The characters where the hyphens stand
// are not read. REQUIRES: 36 readable characters at `text`.
QUARN_INTERNAL_TEXT_INLINE bool ReadDigits(const char* text, unsigned char* key) {
  // Digits 0-15 from characters 0-7, 9-12 and 14-17; digits 16-31 from
  // characters 19-22 and 24-35: four loads, moved together by byte shifts.
  const __m128i chars0 = Load16(text);
  const __m128i first = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(chars0, QUARN_INTERNAL_SSE2_LANES(0, 7)),
                   _mm_and_si128(_mm_srli_si128(chars0, 1), QUARN_INTERNAL_SSE2_LANES(8, 11))),
      _mm_and_si128(Load16(text + 2), QUARN_INTERNAL_SSE2_LANES(12, 15)));
  const __m128i second = _mm_or_si128(_mm_and_si128(Load16(text + 19), QUARN_INTERNAL_SSE2_LANES(0, 3)),
                                      _mm_and_si128(Load16(text + 20), QUARN_INTERNAL_SSE2_LANES(4, 15)));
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
