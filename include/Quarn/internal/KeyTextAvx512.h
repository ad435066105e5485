// Not part of the interface: the key text forms with AVX-512's byte
// instructions (BW, VBMI, on 256-bit registers with VL). The library's
// AVX-512 implementation runs these functions where the processor has them,
// and a unit compiled for such a processor inlines them
// (Quarn/internal/KeyText.h). Byte permutations put every character in place
// at once, and a 128-entry table gives every character's value.
//
// Each function is compiled for those instructions whatever the unit's own
// options, so that the library can hold them beside its other
// implementations, and always inlined into its caller, which must be
// compiled for them too: no unit keeps a copy of its own, so none can reach
// a unit that was not (nothing takes their addresses). REQUIRES: the
// processor has AVX-512 BW, VL and VBMI.

#ifndef QUARN_INTERNAL_KEYTEXTAVX512_H_
#define QUARN_INTERNAL_KEYTEXTAVX512_H_

#include "Quarn/internal/Config.h"

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)

#include <immintrin.h>  // the AVX-512 intrinsics

#include <cstddef>  // std::size_t

#include "Quarn/internal/KeyTextCommon.h"  // the alphabets

// The instructions every function here is compiled for; the library's
// AVX-512 implementation marks its own functions with it too.
#define QUARN_INTERNAL_AVX512_TEXT \
  __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi")))
// The mark of the functions here.
#define QUARN_INTERNAL_AVX512_TEXT_INLINE \
  QUARN_INTERNAL_AVX512_TEXT __attribute__((always_inline)) inline

namespace Quarn {
namespace internal {
namespace avx512_text {

// Index tables for the permutations, and the value tables, 64 bytes each.
struct alignas(64) Bytes64 {
  unsigned char b[64];
};

// Where each character of the hyphenated form takes its digit from; the
// hyphens and the terminator come from kHyphenChars.
inline constexpr Bytes64 kDigitFrom = {{0,  1,  2,  3,  4,  5,  6,  7,  0,  8,  9,  10, 11,
                                        0,  12, 13, 14, 15, 0,  16, 17, 18, 19, 0,  20, 21,
                                        22, 23, 24, 25, 26, 27, 28, 29, 30, 31}};
inline constexpr Bytes64 kHyphenChars = {{0, 0, 0, 0, 0, 0, 0, 0, '-', 0, 0, 0, 0, '-', 0, 0, 0,
                                          0, '-', 0, 0, 0, 0, '-'}};
inline constexpr __mmask64 kDigitLanes = 0xfff7bdeffULL;        // 0-35 but 8, 13, 18, 23
inline constexpr __mmask64 kHyphenatedLanes = 0x1fffffffffULL;  // 36 and a terminator

// Where each of the 32 digits stands in the hyphenated form.
inline constexpr Bytes64 kDigitAt = {{0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11,
                                      12, 14, 15, 16, 17, 19, 20, 21, 22, 24, 25,
                                      26, 27, 28, 29, 30, 31, 32, 33, 34, 35}};

// The Base64 form encodes r, the key with each group of four bytes reversed.
// Group j of three bytes of r goes to 32-bit lane j as r[3j] << 16 |
// r[3j + 1] << 8 | r[3j + 2]; index 16 is a zero byte (past the key).
inline constexpr Bytes64 kGroupBytes = {{1,  2,  3,  16, 6,  7,  0,  16, 11, 4,  5,
                                         16, 8,  9,  10, 16, 13, 14, 15, 16, 16, 16,
                                         12, 16, 16, 16, 16, 16, 16, 16, 16, 16}};
// The bit offsets of a lane's four sextets, first character first, for the
// low and the high lane of each 64-bit word.
inline constexpr Bytes64 kSextetAt = {{18, 12, 6, 0, 50, 44, 38, 32, 18, 12, 6,
                                       0,  50, 44, 38, 32, 18, 12, 6, 0,  50, 44,
                                       38, 32, 18, 12, 6, 0,  50, 44, 38, 32}};
// Key byte i from the 24-bit lanes that reading the Base64 form makes:
// r[m] stands at byte 4 (m / 3) + 2 - m % 3.
inline constexpr Bytes64 kKeyFromGroups = {
    {6, 0, 1, 2, 9, 10, 4, 5, 12, 13, 14, 8, 22, 16, 17, 18}};
// The value of every character below 128, kInvalid for the others; the
// values of bytes 128-255 are looked up as those of their low seven bits,
// and rejected by their sign.
struct ValueTable {
  Bytes64 low, high;
  // The values of the characters of `alphabet`, of `count` characters, as
  // their places in it; for the hexadecimal digits the upper-case letters
  // too.
  constexpr ValueTable(const char* alphabet, int count, bool hex) : low(), high() {
    for (int c = 0; c < 64; ++c) low.b[c] = high.b[c] = kInvalid;
    for (int i = 0; i < count; ++i) Set(alphabet[i], i);
    if (hex) {
      for (int i = 10; i < 16; ++i) Set(static_cast<char>(alphabet[i] - 'a' + 'A'), i);
    }
  }
  constexpr void Set(char c, int value) {
    Bytes64& half = c < 64 ? low : high;
    half.b[c & 63] = static_cast<unsigned char>(value);
  }
};
inline constexpr ValueTable kHexValues(kHexDigits, 16, true);
inline constexpr ValueTable kBase64Values(kBase64Alphabet, 64, false);

struct Alphabet {
  Bytes64 low, high;  // characters 0-31 and 32-63
  constexpr Alphabet() : low(), high() {
    for (int i = 0; i < 32; ++i) {
      low.b[i] = static_cast<unsigned char>(kBase64Alphabet[i]);
      high.b[i] = static_cast<unsigned char>(kBase64Alphabet[i + 32]);
    }
  }
};
inline constexpr Alphabet kAlphabet;

// Every lane of a mask. The functions below use the masked forms of the
// permutations with it: the plain forms start from an undefined register,
// which some compilers warn of.
inline constexpr __mmask64 kAll64 = ~__mmask64{0};
inline constexpr __mmask32 kAll32 = ~__mmask32{0};

// The low 256 bits of a 512-bit register.
QUARN_INTERNAL_AVX512_TEXT_INLINE __m256i Low256(__m512i v) {
  return _mm512_maskz_extracti64x4_epi64(0xff, v, 0);
}

QUARN_INTERNAL_AVX512_TEXT_INLINE __m512i Load512(const Bytes64& table) {
  return _mm512_load_si512(table.b);
}
QUARN_INTERNAL_AVX512_TEXT_INLINE __m256i Load256(const Bytes64& table) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.b));
}

// The 128 entries of `table` for the characters of `c`; `bad` gets the bit
// of every lane of `lanes` whose character has none.
QUARN_INTERNAL_AVX512_TEXT_INLINE __m512i Values(__m512i c, const ValueTable& table,
                                                 __mmask64 lanes, __mmask64& bad) {
  const __m512i values = _mm512_permutex2var_epi8(Load512(table.low), c, Load512(table.high));
  bad = _mm512_movepi8_mask(_mm512_or_si512(values, c)) & lanes;
  return values;
}

// Writes the hyphenated form of the 16 bytes at `key`, 36 characters and a
// terminator, to `text`.
QUARN_INTERNAL_AVX512_TEXT_INLINE void WriteHyphenated(const unsigned char* key, char* text) {
  // Each byte in a 16-bit lane, its high nibble in the lane's first byte and
  // its low nibble in the second; then each nibble as its digit.
  const __m256i wide =
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key)));
  const __m256i nibbles =
      _mm256_and_si256(_mm256_or_si256(_mm256_srli_epi16(wide, 4), _mm256_slli_epi16(wide, 8)),
                       _mm256_set1_epi8(0x0f));
  const __m256i digits = _mm256_shuffle_epi8(
      _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e',
                       'f', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd',
                       'e', 'f'),
      nibbles);
  // Each digit taken to its place, hyphens and the terminator between, and
  // the 37 stored at once.
  const __m512i chars = _mm512_mask_permutexvar_epi8(
      Load512(kHyphenChars), kDigitLanes, Load512(kDigitFrom),
      _mm512_maskz_broadcast_i64x4(0xff, digits));
  _mm512_mask_storeu_epi8(text, kHyphenatedLanes, chars);
}

// Writes the Base64 form of the 16 bytes at `key`, 22 characters and a
// terminator, to `text`.
QUARN_INTERNAL_AVX512_TEXT_INLINE void WriteBase64(const unsigned char* key, char* text) {
  // The bytes of r three to a 32-bit lane, each lane's four sextets taken out
  // into its four bytes, and each sextet as its character; past the 22nd
  // character, zero (the terminator), and the 23 stored at once.
  const __m256i bytes = _mm256_maskz_loadu_epi8(0xffff, key);
  const __m256i groups = _mm256_maskz_permutexvar_epi8(kAll32, Load256(kGroupBytes), bytes);
  const __m256i sextets =
      _mm256_maskz_multishift_epi64_epi8(kAll32, Load256(kSextetAt), groups);
  const __m256i chars = _mm256_maskz_permutex2var_epi8(0x3fffff, Load256(kAlphabet.low), sextets,
                                                       Load256(kAlphabet.high));
  _mm256_mask_storeu_epi8(text, 0x7fffff, chars);  // 22 and the terminator
}

// Reads the 32 digits of a hyphenated text of 36 characters at `text`:
// true, with the key written to `key`, when every one is a hexadecimal digit
// of either case; false, `key` untouched, otherwise. `hyphens` says whether
// hyphens stand at 8, 13, 18 and 23. Reads exactly the 36 characters.
QUARN_INTERNAL_AVX512_TEXT_INLINE bool ReadHyphenated(const char* text, unsigned char* key,
                                                      bool& hyphens) {
  const __m512i chars = _mm512_maskz_loadu_epi8(0xfffffffffULL, text);  // the 36 characters
  constexpr __mmask64 kHyphens = (1ULL << 8) | (1ULL << 13) | (1ULL << 18) | (1ULL << 23);
  hyphens = _mm512_mask_cmpneq_epi8_mask(kHyphens, chars, _mm512_set1_epi8('-')) == 0;
  const __m512i digits = _mm512_maskz_permutexvar_epi8(kAll64, Load512(kDigitAt), chars);
  __mmask64 bad;
  const __m512i values = Values(digits, kHexValues, 0xffffffffULL, bad);
  if (bad != 0) return false;
  // Each pair of digits, high first, as one byte of a 16-bit lane.
  const __m256i pairs = _mm256_maddubs_epi16(Low256(values), _mm256_set1_epi16(0x0110));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key), _mm256_maskz_cvtepi16_epi8(0xffff, pairs));
  return true;
}

// Reads the 32 digits of a hyphenated text at `text` as ReadHyphenated
// does, whatever stands where the hyphens do.
QUARN_INTERNAL_AVX512_TEXT_INLINE bool ReadDigits(const char* text, unsigned char* key) {
  bool hyphens;
  return ReadHyphenated(text, key, hyphens);
}

// Reads a Base64 text of 22 characters at `text`: true, with the key written
// to `key`, when all of them are of the alphabet and the last one's four low
// bits are zero; false, `key` untouched, otherwise, with `alphabet` saying
// whether all of them are of the alphabet. Reads exactly the 22 characters.
QUARN_INTERNAL_AVX512_TEXT_INLINE bool ReadBase64(const char* text, unsigned char* key,
                                                  bool& alphabet) {
  constexpr __mmask64 kChars = 0x3fffff;  // the 22 characters
  const __m512i chars = _mm512_maskz_loadu_epi8(kChars, text);
  __mmask64 bad;
  const __m512i values = Values(chars, kBase64Values, kChars, bad);
  alphabet = bad == 0;
  // The 22nd character carries two bits; the other four must be zero.
  if (!alphabet ||
      (_mm512_test_epi8_mask(values, _mm512_set1_epi8(0x0f)) & (1ULL << 21)) != 0) {
    return false;
  }
  // Sextets past the 22nd are zero; four of them make a 24-bit lane.
  const __m256i sextets =
      _mm256_maskz_mov_epi8(static_cast<__mmask32>(kChars), Low256(values));
  const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi16(0x0140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i bytes =
      _mm256_maskz_permutexvar_epi8(kAll32, Load256(kKeyFromGroups), groups);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key), _mm256_castsi256_si128(bytes));
  return true;
}

// The key of a canonical text of `length` characters at `text`: 36 the
// hyphenated form, 22 the Base64 form. True, with the key written to `key`,
// for exactly the texts the library's readings find canonical; false for
// every other text, which the library then reads (`key` may then hold bytes
// of the text). Reads nothing outside the `length` characters.
QUARN_INTERNAL_AVX512_TEXT_INLINE bool ReadCanonical(const char* text, std::size_t length,
                                                     unsigned char* key) {
  bool form = false;
  if (length == 36) return ReadHyphenated(text, key, form) && form;
  if (length == 22) return ReadBase64(text, key, form);
  return false;
}

}  // namespace avx512_text
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_X86_TARGETS

#endif  // QUARN_INTERNAL_KEYTEXTAVX512_H_
