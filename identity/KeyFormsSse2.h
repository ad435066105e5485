// What the x86 implementations of the key text forms share: the SSE2 and
// SSSE3 operations, which the faster rows take where they have no faster
// way (KeyFormRow.h), and the SSE2 piece the SSSE3 writing builds on, inline
// so that it inlines into the function compiled for the instruction set that
// calls it.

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

// SSE2, which every x86-64 processor has (KeyFormsSse2.cpp). It writes the
// Base64 form as the portable implementation does.
struct Operations : portable::Operations {
  static void WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept;
  static PlainReading PlainHyphenated(const unsigned char* text, unsigned char (&key)[16]) noexcept;
  static PlainReading PlainBase64(const unsigned char* text, unsigned char (&key)[16]) noexcept;
};

}  // namespace sse2

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
// SSSE3's byte shuffles, where CpuHasSsse3() (KeyFormsSsse3.cpp). It reads
// the hyphenated form as SSE2 does.
namespace ssse3 {
struct Operations : sse2::Operations {
  QUARN_TARGET_SSSE3 static void WriteHyphenated(const unsigned char* key,
                                                 char (&text)[37]) noexcept;
  QUARN_TARGET_SSSE3 static void WriteBase64(const unsigned char* key, char (&text)[23]) noexcept;
  QUARN_TARGET_SSSE3 static PlainReading PlainBase64(const unsigned char* text,
                                                     unsigned char (&key)[16]) noexcept;
};
}  // namespace ssse3
#endif

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_SSE2
#endif  // QUARN_IDENTITY_KEYFORMSSSE2_H_
