// The SSE2 piece of the key text forms that the SSSE3 implementation builds
// on too. Inline, so that each inlines into the function compiled for the
// instruction set that calls it.

#ifndef QUARN_IDENTITY_KEYFORMSSSE2_H_
#define QUARN_IDENTITY_KEYFORMSSSE2_H_

#include "platform/Config.h"

#if defined(QUARN_INTERNAL_HAVE_SSE2)

#include <cstdint>

#include "identity/KeyForms.h"
#include "identity/KeyFormsCommon.h"
#include "platform/Simd.h"

namespace Quarn {
namespace internal {
namespace sse2 {

// The 16 key bytes as 32 lower-case hexadecimal digits, in two registers.
inline void HexDigits(const unsigned char* key, __m128i& first, __m128i& second) {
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

}  // namespace sse2
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_SSE2
#endif  // QUARN_IDENTITY_KEYFORMSSSE2_H_
