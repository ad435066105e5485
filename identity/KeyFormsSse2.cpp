// The key text forms with SSE2, which every x86-64 processor has: sixteen
// characters or digits at a time.

#include "identity/KeyFormsSse2.h"
#include "identity/KeyFormRow.h"

#if defined(QUARN_INTERNAL_HAVE_SSE2)

#include <cstdint>
#include <cstring>  // std::memcpy

namespace Quarn {
namespace internal {
namespace sse2 {
namespace {

// Values of 16 hexadecimal digits; `bad` gets a set bit in every lane that
// holds something else.
inline __m128i HexValues(__m128i c, __m128i& bad) {
  // Signed bytes: lanes 0x80-0xff are negative and fall outside both ranges.
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i minus1 = _mm_set1_epi8(-1);
  const __m128i isDigit =
      _mm_and_si128(_mm_cmpgt_epi8(digit, minus1), _mm_cmpgt_epi8(_mm_set1_epi8(10), digit));
  const __m128i isLetter =
      _mm_and_si128(_mm_cmpgt_epi8(letter, minus1), _mm_cmpgt_epi8(_mm_set1_epi8(6), letter));
  bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(isDigit, isLetter), minus1));
  return _mm_or_si128(_mm_and_si128(isDigit, digit),
                      _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// Eight bytes from 16 digit values: each pair (high, low) becomes high*16+low.
inline __m128i PairDigits(__m128i values) {
  const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00ff)), 4);
  const __m128i low = _mm_srli_epi16(values, 8);
  return _mm_or_si128(high, low);
}

// The sextets of 16 Base64 characters; `bad` gets a set bit in every lane
// that holds a character outside the alphabet.
inline __m128i Base64Values(__m128i c, __m128i& bad) {
  // Signed bytes: lanes 0x80-0xff are negative and fall outside every range.
  // c - first, moved by 128 so that one signed comparison tests the range.
  const auto in = [c](int first, int last) {
    const __m128i moved = _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(128 - first)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(last - first + 1 - 128)));
  };
  const __m128i upper = in('A', 'Z');
  const __m128i lower = in('a', 'z');
  const __m128i digit = in('0', '9');
  const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
  const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
  const __m128i known =
      _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
  bad = _mm_or_si128(bad, _mm_andnot_si128(known, _mm_set1_epi8(-1)));
  // The value is the character plus an offset per range (wrapping bytes).
  __m128i offset = _mm_and_si128(upper, _mm_set1_epi8(-'A'));
  offset = _mm_or_si128(offset, _mm_and_si128(lower, _mm_set1_epi8(26 - 'a')));
  offset = _mm_or_si128(offset, _mm_and_si128(digit, _mm_set1_epi8(52 - '0')));
  offset = _mm_or_si128(offset, _mm_and_si128(plus, _mm_set1_epi8(62 - '+')));
  offset = _mm_or_si128(offset, _mm_and_si128(slash, _mm_set1_epi8(63 - '/')));
  return _mm_add_epi8(c, offset);
}

// Each group of four sextets (first one most significant) as one 24-bit
// value in a 32-bit lane.
inline __m128i Base64Groups(__m128i sextets) {
  const __m128i pairs =
      _mm_or_si128(_mm_slli_epi16(_mm_and_si128(sextets, _mm_set1_epi16(0x00ff)), 6),
                   _mm_srli_epi16(sextets, 8));
  return _mm_or_si128(_mm_slli_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xffff)), 12),
                      _mm_srli_epi32(pairs, 16));
}

}  // namespace

PlainReading Operations::PlainHyphenated(const unsigned char* text,
                                         unsigned char (&key)[16]) noexcept {
  // The 32 digit positions gathered in general registers: byte-wise stores
  // followed by a vector load would stall on store forwarding.
  std::uint64_t w0, w3;
  std::uint32_t a, b, c, d;
  std::memcpy(&w0, text, 8);
  std::memcpy(&a, text + 9, 4);
  std::memcpy(&b, text + 14, 4);
  std::memcpy(&c, text + 19, 4);
  std::memcpy(&d, text + 24, 4);
  std::memcpy(&w3, text + 28, 8);
  const std::uint64_t w1 = a | (std::uint64_t{b} << 32);
  const std::uint64_t w2 = c | (std::uint64_t{d} << 32);
  __m128i bad = _mm_setzero_si128();
  const __m128i v0 = HexValues(
      _mm_set_epi64x(static_cast<long long>(w1), static_cast<long long>(w0)), bad);
  const __m128i v1 = HexValues(
      _mm_set_epi64x(static_cast<long long>(w3), static_cast<long long>(w2)), bad);
  if (_mm_movemask_epi8(bad) != 0) return PlainReading::kUnusual;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key),
                   _mm_packus_epi16(PairDigits(v0), PairDigits(v1)));
  return PlainReading::kKey;
}

PlainReading Operations::PlainBase64(const unsigned char* p, unsigned char (&key)[16]) noexcept {
  // Characters 0-15, and 6-21 so that the last groups cover 14-21.
  __m128i bad = _mm_setzero_si128();
  const __m128i first = Base64Values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bad);
  const __m128i second =
      Base64Values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6)), bad);
  if (_mm_movemask_epi8(bad) != 0) return PlainReading::kUnusual;
  std::uint32_t g[4], h[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(g), Base64Groups(first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), Base64Groups(second));
  return Base64Combine(g, h, key);
}

void Operations::WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept {
  __m128i first, second;
  HexDigits(key, first, second);
  char digits[32];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digits), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digits + 16), second);
  std::memcpy(text, digits, 8);
  text[8] = '-';
  std::memcpy(text + 9, digits + 8, 4);
  text[13] = '-';
  std::memcpy(text + 14, digits + 12, 4);
  text[18] = '-';
  std::memcpy(text + 19, digits + 16, 4);
  text[23] = '-';
  std::memcpy(text + 24, digits + 20, 12);
  text[36] = '\0';
}

}  // namespace sse2

// Every x86-64 processor runs it. It has no faster way to write the Base64
// form: that one is the portable one.
extern const KeyFormImplementation kSse2Row =
    KeyFormRow<sse2::Operations>::Make("sse2", RunsEverywhere);
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_SSE2
