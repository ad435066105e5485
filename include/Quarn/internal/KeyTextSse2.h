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

// Values of 16 hexadecimal digits; `good` gets a set bit only in the lanes
// that hold one. A digit is c - '0' below 10; a letter, folded to lower case
// (c | 0x20), (c | 0x20) - ('a' - 10) from 10 to 15: unsigned, each tested
// as a signed comparison of the value moved by 128. The smaller of the two
// is the value of either.
QUARN_INTERNAL_TEXT_INLINE __m128i HexValues(__m128i c, __m128i& good) {
  const __m128i folded = _mm_or_si128(c, _mm_set1_epi8(0x20));
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(folded, _mm_set1_epi8('a' - 10));
  const __m128i isDigit =
      _mm_cmplt_epi8(_mm_xor_si128(digit, _mm_set1_epi8(-128)), _mm_set1_epi8(-128 + 10));
  const __m128i isLetter =
      _mm_cmplt_epi8(_mm_sub_epi8(letter, _mm_set1_epi8(-128 + 10)), _mm_set1_epi8(-128 + 6));
  good = _mm_or_si128(isDigit, isLetter);
  return _mm_min_epu8(digit, letter);
}

// Eight bytes from 16 digit values: each pair (high, low) becomes high*16+low.
QUARN_INTERNAL_TEXT_INLINE __m128i PairDigits(__m128i values) {
  const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00ff)), 4);
  const __m128i low = _mm_srli_epi16(values, 8);
  return _mm_or_si128(high, low);
}

// Writes the hyphenated form of the 16 bytes at `key`, 36 characters and a
// terminator, to `text`, in three overlapping stores: digits 0-15 at 0,
// digits 17-31 and the terminator at 21, then characters 8-23 (the four
// hyphens and digits 8-19) over both. The last of them is the only one
// that needs its characters moved: a 64-bit multiply takes digits 8-11 and
// 16-19 one and three places up, a byte shift digits 12-15 two. Where a
// program writes one text after another into the same place, a store of
// the terminator byte of its own would make each text cost about a third
// more.
QUARN_INTERNAL_TEXT_INLINE void WriteHyphenated(const unsigned char* key, char* text) {
  __m128i first, second;  // digits 0-15 and 16-31
  HexDigits(key, first, second);
  // Digits 8-23, whose 32-bit lanes hold digits 8-11, 12-15, 16-19, 20-23.
  const __m128i joint = _mm_castpd_si128(
      _mm_shuffle_pd(_mm_castsi128_pd(first), _mm_castsi128_pd(second), 1));
  // Characters 8-23: '-', digits 8-11, '-', digits 12-15, '-', digits
  // 16-19, '-'. Lanes 0 and 2 times 2^8 and 2^24 leave their products'
  // other bytes zero.
  const __m128i moved = _mm_or_si128(
      _mm_mul_epu32(joint, _mm_setr_epi32(1 << 8, 0, 1 << 24, 0)),
      _mm_slli_si128(_mm_and_si128(joint, _mm_setr_epi32(0, -1, 0, 0)), 2));
  const __m128i middle =
      _mm_or_si128(moved, _mm_setr_epi8('-', 0, 0, 0, 0, '-', 0, 0, 0, 0, '-', 0, 0, 0, 0, '-'));
  // Characters 21-36: digits 17-31 and the zero shifted in, the terminator.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 21), _mm_srli_si128(second, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 8), middle);
}

// Reads the 32 digits of a hyphenated text at `text`: true, with the key
// written to `key`, when every one is a hexadecimal digit of either case;
// false, `key` untouched, otherwise. The characters where the hyphens stand
// are not examined. REQUIRES: 36 readable characters at `text`.
QUARN_INTERNAL_TEXT_INLINE bool ReadDigits(const char* text, unsigned char* key) {
  // Digits 0-15 from characters 0-7, 9-12 and 14-17; digits 16-31 from
  // characters 19-22 and 24-35: five loads, joined by 32- and 64-bit moves.
  const __m128i first = _mm_unpacklo_epi64(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(text)),
      _mm_unpacklo_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 9)),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 14))));
  const __m128i second = _mm_castps_si128(
      _mm_move_ss(_mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 20))),
                  _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 19)))));
  __m128i good0, good1;
  const __m128i v0 = HexValues(first, good0);
  const __m128i v1 = HexValues(second, good1);
  if (_mm_movemask_epi8(_mm_and_si128(good0, good1)) != 0xffff) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key),
                   _mm_packus_epi16(PairDigits(v0), PairDigits(v1)));
  return true;
}

}  // namespace sse2_text
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_SSE2

#endif  // QUARN_INTERNAL_KEYTEXTSSE2_H_
