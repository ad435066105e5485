// Not part of the interface: the hyphenated form with AVX2, the 32 digits
// in one register, each character taken to its place by a byte shuffle
// within 16-byte halves. The library's AVX2 implementation runs these
// functions where the processor has AVX2, and a unit compiled for it (and
// not for AVX-512's byte instructions) inlines them
// (Quarn/internal/KeyText.h).
//
// Each function is compiled for AVX2 whatever the unit's own options, so
// that the library can hold them beside its other implementations, and
// always inlined into its caller, which must be compiled for AVX2 too: no
// unit keeps a copy of its own (nothing takes their addresses). REQUIRES:
// the processor has AVX2.

#ifndef QUARN_INTERNAL_KEYTEXTAVX2_H_
#define QUARN_INTERNAL_KEYTEXTAVX2_H_

#include "Quarn/internal/Config.h"

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)

#include <immintrin.h>  // the AVX2 intrinsics

#include <cstddef>  // std::size_t

#include "Quarn/internal/KeyTextCommon.h"  // HasHyphens

// The mark of the functions here.
#define QUARN_INTERNAL_AVX2_TEXT_INLINE \
  QUARN_INTERNAL_TARGET_AVX2 __attribute__((always_inline)) inline

namespace Quarn {
namespace internal {
namespace avx2_text {

// A shuffle index that gives zero.
inline constexpr char kZeroLane = static_cast<char>(0x80);

QUARN_INTERNAL_AVX2_TEXT_INLINE __m256i HexDigitTable() {
  return _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e',
                          'f', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd',
                          'e', 'f');
}

// Values of 32 hexadecimal digits of either case; false when any lane holds
// something else. A character is a digit when the classes of its two
// nibbles share no bit: bit 0 says "not a decimal digit" (low nibble above
// 9), bit 1 "not a letter" (low nibble 0 or above 6), bit 2 is shared by
// every low nibble and by every high nibble but 3 (digits), 4 and 6 (letters).
QUARN_INTERNAL_AVX2_TEXT_INLINE bool HexValues(__m256i c, __m256i& values) {
  const __m256i low4 = _mm256_set1_epi8(0x0f);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), low4);
  const __m256i low = _mm256_and_si256(c, low4);
  const __m256i lowClass = _mm256_setr_epi8(6, 4, 4, 4, 4, 4, 4, 6, 6, 6, 7, 7, 7, 7, 7, 7,  //
                                            6, 4, 4, 4, 4, 4, 4, 6, 6, 6, 7, 7, 7, 7, 7, 7);
  const __m256i highClass = _mm256_setr_epi8(4, 4, 4, 1, 2, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4,  //
                                             4, 4, 4, 1, 2, 4, 2, 4, 4, 4, 4, 4, 4, 4, 4, 4);
  const __m256i clash =
      _mm256_and_si256(_mm256_shuffle_epi8(lowClass, low), _mm256_shuffle_epi8(highClass, high));
  // Letters (high nibble 4 or 6) are worth their low nibble plus 9.
  const __m256i letter = _mm256_setr_epi8(0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                          0, 0, 0, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  values = _mm256_add_epi8(low, _mm256_shuffle_epi8(letter, high));
  return _mm256_testz_si256(clash, clash) != 0;
}

// Writes the hyphenated form of the 16 bytes at `key`, 36 characters and a
// terminator, to `text`: characters 0-31 in one store, 32-35 in another.
// The key stands in both halves of a register, so that each half's shuffles
// can take any of its digits: the first digit of every byte from the high
// nibbles' digits, the second from the low nibbles'. Few steps lie between
// the key and the stores: where a program writes one text after another,
// how long the stores wait for their data is most of what each text costs.
QUARN_INTERNAL_AVX2_TEXT_INLINE void WriteHyphenated(const unsigned char* key, char* text) {
  constexpr char x = kZeroLane;
  const __m256i bytes =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key)));
  const __m256i low4 = _mm256_set1_epi8(0x0f);
  const __m256i high = _mm256_shuffle_epi8(HexDigitTable(),
                                           _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low4));
  const __m256i low = _mm256_shuffle_epi8(HexDigitTable(), _mm256_and_si256(bytes, low4));
  // Characters 0-31: bytes 0-6 in the low half, 7-13 in the high one.
  const __m256i head = _mm256_or_si256(
      _mm256_or_si256(
          _mm256_shuffle_epi8(high, _mm256_setr_epi8(0, x, 1, x, 2, x, 3, x, x, 4, x, 5, x, x, 6, x,  //
                                                     7, x, x, 8, x, 9, x, x, 10, x, 11, x, 12, x, 13,
                                                     x)),
          _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, '-', 0, 0, 0, 0, '-', 0, 0,  //
                           0, 0, '-', 0, 0, 0, 0, '-', 0, 0, 0, 0, 0, 0, 0, 0)),
      _mm256_shuffle_epi8(low, _mm256_setr_epi8(x, 0, x, 1, x, 2, x, 3, x, x, 4, x, 5, x, x, 6,  //
                                                x, 7, x, x, 8, x, 9, x, x, 10, x, 11, x, 12, x,
                                                13)));
  // Characters 32-35: digits 28-31, the last four of the high and low
  // digits of bytes 8-15 interleaved.
  const __m128i last = _mm_unpackhi_epi8(_mm256_castsi256_si128(high), _mm256_castsi256_si128(low));
  text[36] = '\0';
  _mm_storeu_si32(text + 32, _mm_srli_si128(last, 12));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(text), head);
}

// Reads the 32 digits of a hyphenated text at `text`: true, with the key
// written to `key`, when every one is a hexadecimal digit of either case;
// false, `key` untouched, otherwise. The characters where the hyphens stand
// are not examined. REQUIRES: 36 readable characters at `text`.
QUARN_INTERNAL_AVX2_TEXT_INLINE bool ReadDigits(const char* text, unsigned char* key) {
  constexpr char x = kZeroLane;
  // Characters 0-31 and 4-35, two loads; each half gathers 16 of the
  // digits from the same half of both.
  const __m256i from0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
  const __m256i from4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 4));
  const __m256i digits = _mm256_or_si256(
      _mm256_shuffle_epi8(from0, _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15, x, x,
                                                  3, 4, 5, 6, x, x, x, x, x, x, x, x, x, x, x, x)),
      _mm256_shuffle_epi8(from4, _mm256_setr_epi8(x, x, x, x, x, x, x, x, x, x, x, x, x, x, 12, 13,
                                                  x, x, x, x, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                                  15)));
  __m256i values;
  if (!HexValues(digits, values)) return false;
  // Each pair of digits, high first, as one byte of a 16-bit lane.
  const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi16(0x0110));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key),
                   _mm_packus_epi16(_mm256_castsi256_si128(pairs),
                                    _mm256_extracti128_si256(pairs, 1)));
  return true;
}

}  // namespace avx2_text
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_X86_TARGETS

#endif  // QUARN_INTERNAL_KEYTEXTAVX2_H_
