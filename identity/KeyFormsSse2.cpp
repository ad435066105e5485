// The key text forms with SSE2, which every x86-64 processor has: sixteen
// characters or digits at a time.

#include "identity/KeyFormsSse2.h"
#include "identity/KeyFormRow.h"

#if defined(QUARN_INTERNAL_HAVE_SSE2)


namespace Quarn {
namespace internal {
namespace sse2 {
namespace {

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

inline PlainReading Operations::PlainBase64(const unsigned char* p,
                                            unsigned char (&key)[16]) noexcept {
  return PlainBase64From<Base64Values, Base64Groups>(p, key);
}

}  // namespace sse2

// Every x86-64 processor runs it.
QUARN_KEY_FORM_ROW(kSse2Row, "sse2", RunsEverywhere, sse2::Operations, );
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_SSE2
