// The key text forms with AVX-512's byte instructions (BW, VBMI, on 256-bit
// registers with VL), for processors that have them: every function here is
// compiled for them and runs only where CpuHasAvx512Vbmi() (its row in the
// dispatch table says so). Byte permutations put every character in place
// at once, and a 128-entry table gives every character's value.

#include "identity/KeyForms.h"

#if defined(QUARN_HAVE_AVX512_TARGET)

#include "identity/KeyFormsCommon.h"
#include "platform/Simd.h"

namespace Quarn {
namespace internal {
namespace avx512 {
namespace {

// Index tables for the permutations, and the value tables, 64 bytes each.
struct alignas(64) Bytes64 {
  unsigned char b[64];
};

// Where each character of the hyphenated form (0-31, and 21-36 for the
// tail) takes its digit from; hyphens and the terminator come from elsewhere.
constexpr Bytes64 kHeadDigit = {{0,  1,  2,  3,  4,  5,  6,  7,  0,  8,  9,  10, 11, 0,  12, 13,
                                 14, 15, 0,  16, 17, 18, 19, 0,  20, 21, 22, 23, 24, 25, 26, 27}};
constexpr Bytes64 kTailDigit = {{18, 19, 0, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 0}};
constexpr __mmask32 kHeadDigits = 0xff7bdeff;  // not 8, 13, 18, 23
constexpr __mmask32 kTailDigits = 0x7ffb;      // not 23 (at 2) or 36 (at 15)

// Where each of the 32 digits stands in the hyphenated form.
constexpr Bytes64 kDigitAt = {{0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                               19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}};

// The Base64 form encodes r, the key with each group of four bytes reversed.
// Group j of three bytes of r goes to 32-bit lane j as r[3j] << 16 |
// r[3j + 1] << 8 | r[3j + 2]; index 16 is a zero byte (past the key).
constexpr Bytes64 kGroupBytes = {{1,  2,  3,  16, 6,  7,  0,  16, 11, 4,  5,  16, 8,  9,  10, 16,
                                  13, 14, 15, 16, 16, 16, 12, 16, 16, 16, 16, 16, 16, 16, 16, 16}};
// The bit offsets of a lane's four sextets, first character first, for the
// low and the high lane of each 64-bit word.
constexpr Bytes64 kSextetAt = {{18, 12, 6, 0, 50, 44, 38, 32, 18, 12, 6, 0, 50, 44, 38, 32,
                                18, 12, 6, 0, 50, 44, 38, 32, 18, 12, 6, 0, 50, 44, 38, 32}};
// Key byte i from the 24-bit lanes that reading the Base64 form makes:
// r[m] stands at byte 4 (m / 3) + 2 - m % 3.
constexpr Bytes64 kKeyFromGroups = {{6, 0, 1, 2, 9, 10, 4, 5, 12, 13, 14, 8, 22, 16, 17, 18}};
// Characters 15-22 of the Base64 form, moved to the front.
constexpr Bytes64 kBase64Tail = {{15, 16, 17, 18, 19, 20, 21, 22}};

// The value of every character below 128, kInvalid for the others; the
// values of bytes 128-255 are looked up as those of their low seven bits,
// and rejected by their sign.
struct ValueTable {
  Bytes64 low, high;
  constexpr ValueTable(const unsigned char (&value)[256]) : low(), high() {
    for (int c = 0; c < 64; ++c) {
      low.b[c] = value[c];
      high.b[c] = value[c + 64];
    }
  }
};
constexpr ValueTable kHex(kHexValue.value);
constexpr ValueTable kBase64(kBase64Value.value);

struct Alphabet {
  Bytes64 low, high;  // characters 0-31 and 32-63
  constexpr Alphabet() : low(), high() {
    for (int i = 0; i < 32; ++i) {
      low.b[i] = static_cast<unsigned char>(kBase64Alphabet[i]);
      high.b[i] = static_cast<unsigned char>(kBase64Alphabet[i + 32]);
    }
  }
};
constexpr Alphabet kAlphabet;

// Every lane of a mask. The functions below use the masked forms of the
// permutations with it: the plain forms start from an undefined register,
// which some compilers warn of.
constexpr __mmask64 kAll64 = ~__mmask64{0};
constexpr __mmask32 kAll32 = ~__mmask32{0};

// The low 256 bits of a 512-bit register.
QUARN_TARGET_AVX512 inline __m256i Low256(__m512i v) {
  return _mm512_maskz_extracti64x4_epi64(0xff, v, 0);
}

QUARN_TARGET_AVX512 inline __m512i Load512(const Bytes64& table) {
  return _mm512_load_si512(table.b);
}
QUARN_TARGET_AVX512 inline __m256i Load256(const Bytes64& table) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.b));
}

// The 128 entries of `table` for the characters of `c`; `bad` gets the bit
// of every lane of `lanes` whose character has none.
QUARN_TARGET_AVX512 inline __m512i Values(__m512i c, const ValueTable& table, __mmask64 lanes,
                                          __mmask64& bad) {
  const __m512i values = _mm512_permutex2var_epi8(Load512(table.low), c, Load512(table.high));
  bad = _mm512_movepi8_mask(_mm512_or_si512(values, c)) & lanes;
  return values;
}

// The direct readings, inlined into the functions below; `hyphens` says
// whether hyphens stand at 8, 13, 18 and 23.
QUARN_TARGET_AVX512 inline PlainReading PlainHyphenated(const unsigned char* text,
                                                        unsigned char (&key)[16], bool& hyphens) {
  const __m512i chars = _mm512_maskz_loadu_epi8(0xfffffffffULL, text);  // the 36 characters
  constexpr __mmask64 kHyphens = (1ULL << 8) | (1ULL << 13) | (1ULL << 18) | (1ULL << 23);
  hyphens = _mm512_mask_cmpneq_epi8_mask(kHyphens, chars, _mm512_set1_epi8('-')) == 0;
  const __m512i digits = _mm512_maskz_permutexvar_epi8(kAll64, Load512(kDigitAt), chars);
  __mmask64 bad;
  const __m512i values = Values(digits, kHex, 0xffffffffULL, bad);
  if (bad != 0) return PlainReading::kUnusual;
  // Each pair of digits, high first, as one byte of a 16-bit lane.
  const __m256i pairs =
      _mm256_maddubs_epi16(Low256(values), _mm256_set1_epi16(0x0110));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key), _mm256_maskz_cvtepi16_epi8(0xffff, pairs));
  return PlainReading::kKey;
}

QUARN_TARGET_AVX512 inline PlainReading PlainBase64(const unsigned char* text,
                                                    unsigned char (&key)[16]) {
  constexpr __mmask64 kChars = 0x3fffff;  // the 22 characters
  const __m512i chars = _mm512_maskz_loadu_epi8(kChars, text);
  __mmask64 bad;
  const __m512i values = Values(chars, kBase64, kChars, bad);
  if (bad != 0) return PlainReading::kUnusual;
  // The 22nd character carries two bits; the other four must be zero.
  if ((_mm512_test_epi8_mask(values, _mm512_set1_epi8(0x0f)) & (1ULL << 21)) != 0) {
    return PlainReading::kRejected;
  }
  // Sextets past the 22nd are zero; four of them make a 24-bit lane.
  const __m256i sextets = _mm256_maskz_mov_epi8(static_cast<__mmask32>(kChars),
                                                Low256(values));
  const __m256i pairs = _mm256_maddubs_epi16(sextets, _mm256_set1_epi16(0x0140));
  const __m256i groups = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
  const __m256i bytes = _mm256_maskz_permutexvar_epi8(kAll32, Load256(kKeyFromGroups), groups);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key), _mm256_castsi256_si128(bytes));
  return PlainReading::kKey;
}

}  // namespace

QUARN_TARGET_AVX512 void WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept {
  // Each byte in a 16-bit lane, its high nibble in the lane's first byte and
  // its low nibble in the second; then each nibble as its digit.
  const __m256i wide = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key)));
  const __m256i nibbles = _mm256_and_si256(
      _mm256_or_si256(_mm256_srli_epi16(wide, 4), _mm256_slli_epi16(wide, 8)), _mm256_set1_epi8(0x0f));
  const __m256i digits = _mm256_shuffle_epi8(
      _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f',
                       '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'),
      nibbles);
  // Characters 0-31, hyphens between the digits; then characters 21-36,
  // with the hyphen at 23 and the terminator.
  const __m256i head =
      _mm256_mask_permutexvar_epi8(_mm256_set1_epi8('-'), kHeadDigits, Load256(kHeadDigit), digits);
  const __m256i tail = _mm256_mask_permutexvar_epi8(_mm256_setr_epi8(0, 0, '-', 0, 0, 0, 0, 0, 0, 0,
                                                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
                                                    kTailDigits, Load256(kTailDigit), digits);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text), _mm256_castsi256_si128(head));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16), _mm256_extracti128_si256(head, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 21), _mm256_castsi256_si128(tail));
}

QUARN_TARGET_AVX512 void WriteBase64(const unsigned char* key, char (&text)[23]) noexcept {
  // The bytes of r three to a 32-bit lane, each lane's four sextets taken out
  // into its four bytes, and each sextet as its character; past the 22nd
  // character, zero (the terminator).
  const __m256i bytes = _mm256_maskz_loadu_epi8(0xffff, key);
  const __m256i groups = _mm256_maskz_permutexvar_epi8(kAll32, Load256(kGroupBytes), bytes);
  const __m256i sextets = _mm256_maskz_multishift_epi64_epi8(kAll32, Load256(kSextetAt), groups);
  const __m256i chars = _mm256_maskz_permutex2var_epi8(0x3fffff, Load256(kAlphabet.low), sextets,
                                                       Load256(kAlphabet.high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text), _mm256_castsi256_si128(chars));
  const __m256i last = _mm256_maskz_permutexvar_epi8(kAll32, Load256(kBase64Tail), chars);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(text + 15), _mm256_castsi256_si128(last));
}

QUARN_TARGET_AVX512 PlainReading ReadPlainHyphenated(const unsigned char* text,
                                                     unsigned char (&key)[16]) noexcept {
  bool hyphens;
  return PlainHyphenated(text, key, hyphens);
}

QUARN_TARGET_AVX512 PlainReading ReadPlainBase64(const unsigned char* text,
                                                 unsigned char (&key)[16]) noexcept {
  return PlainBase64(text, key);
}

// The whole readings compiled for AVX-512, so that the direct ones inline.
QUARN_TARGET_AVX512 TextRead ReadHyphenated(const char* text, std::size_t length,
                                            unsigned char (&key)[16]) noexcept {
  if (!HoldsForm(text, length, 36)) return TextRead::kRejected;
  bool hyphens;
  if (PlainHyphenated(Bytes(text), key, hyphens) == PlainReading::kKey) {
    // The hyphens tested in the same registers.
    return length == 36 && hyphens ? TextRead::kCanonicalKey : TextRead::kKey;
  }
  return FinishHyphenated(PlainReading::kUnusual, text, length, key);
}

QUARN_TARGET_AVX512 bool ReadTerminatedHyphenated(const char* text,
                                                  unsigned char (&key)[16]) noexcept {
  return ReadHyphenated(text, kToTerminator, key) != TextRead::kRejected;
}

QUARN_TARGET_AVX512 TextRead ReadBase64(const char* text, std::size_t length,
                                        unsigned char (&key)[16]) noexcept {
  if (!HoldsForm(text, length, 22)) return TextRead::kRejected;
  return FinishBase64(PlainBase64(Bytes(text), key), text, length, key);
}

QUARN_TARGET_AVX512 bool ReadTerminatedBase64(const char* text, unsigned char (&key)[16]) noexcept {
  return ReadBase64(text, kToTerminator, key) != TextRead::kRejected;
}

}  // namespace avx512
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_HAVE_AVX512_TARGET
