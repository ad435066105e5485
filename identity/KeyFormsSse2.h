// What the x86 implementations of the key text forms share: the SSE2 and
// SSSE3 operations, which the faster rows take where they have no faster
// way (KeyFormRow.h). The SSE2 hyphenated form's kernels, which the SSSE3
// writing builds on and units inline, are in Quarn/internal/KeyTextSse2.h.

#ifndef QUARN_IDENTITY_KEYFORMSSSE2_H_
#define QUARN_IDENTITY_KEYFORMSSSE2_H_

#include "platform/Config.h"

#if defined(QUARN_INTERNAL_HAVE_SSE2)

#include <cstdint>

#include "Quarn/internal/KeyTextSse2.h"  // the hyphenated form's kernels
#include "identity/KeyForms.h"
#include "identity/KeyFormsCommon.h"
#include "platform/Simd.h"

namespace Quarn {
namespace internal {
namespace sse2 {

// The direct reading of the Base64 form: characters 0-15, and 6-21 so that
// the last groups cover 14-21, each 16 through Values (their sextets, and a
// set bit in `bad` for every lane outside the alphabet) and Groups (each
// four sextets as one 24-bit value in a 32-bit lane), the steps of the
// instruction set of the caller, which it inlines into.
template <__m128i (*Values)(__m128i, __m128i&), __m128i (*Groups)(__m128i)>
QUARN_ALWAYS_INLINE PlainReading PlainBase64From(const unsigned char* p, unsigned char (&key)[16]) {
  __m128i bad = _mm_setzero_si128();
  const __m128i first = Values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bad);
  const __m128i second = Values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6)), bad);
  if (_mm_movemask_epi8(bad) != 0) return PlainReading::kUnusual;
  std::uint32_t g[4], h[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(g), Groups(first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), Groups(second));
  return Base64Combine(g, h, key);
}

// SSE2, which every x86-64 processor has (KeyFormsSse2.cpp). It writes the
// Base64 form as the portable implementation does; its direct reading of
// the hyphenated form is here, for SSSE3's row too.
struct Operations : portable::Operations {
  static void WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept {
    sse2_text::WriteHyphenated(key, text);
  }
  static PlainReading PlainHyphenated(const unsigned char* text,
                                      unsigned char (&key)[16]) noexcept {
    return sse2_text::ReadDigits(reinterpret_cast<const char*>(text), key) ? PlainReading::kKey
                                                                           : PlainReading::kUnusual;
  }
  static PlainReading PlainBase64(const unsigned char* text, unsigned char (&key)[16]) noexcept;
};

}  // namespace sse2

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
// SSSE3's byte shuffles, where CpuHasSsse3() (KeyFormsSsse3.cpp). It reads
// the hyphenated form as SSE2 does.
// Its direct reading of the Base64 form is here, for AVX2's row too.
namespace ssse3 {
// The sextets of 16 Base64 characters, looked up by nibbles; `bad` gets a
// set bit in every lane that holds a character outside the alphabet.
QUARN_TARGET_SSSE3 inline __m128i Base64Values(__m128i c, __m128i& bad) {
  const __m128i high = _mm_and_si128(_mm_srli_epi16(c, 4), _mm_set1_epi8(0x0f));
  const __m128i low = _mm_and_si128(c, _mm_set1_epi8(0x0f));
  // A character is valid when the bits of its low nibble and of its high
  // nibble share none: bit 0 is high nibble 2 ('+', '/'), bit 1 high nibble 3
  // (digits), bit 2 high nibbles 4 and 6 (A-O, a-o), bit 3 high nibbles 5 and
  // 7 (P-Z, p-z); every other high nibble has bit 4, which every low nibble
  // shares.
  const __m128i lowBits = _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,  //
                                        0x11, 0x11, 0x13, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a);
  const __m128i highBits = _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,  //
                                         0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m128i clash =
      _mm_and_si128(_mm_shuffle_epi8(lowBits, low), _mm_shuffle_epi8(highBits, high));
  bad = _mm_or_si128(bad, _mm_cmpgt_epi8(clash, _mm_setzero_si128()));
  // The value is the character plus an offset per high nibble; '/' takes
  // the unused slot 1, so that it differs from '+'.
  const __m128i offsets = _mm_setr_epi8(0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a',
                                        26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i slot = _mm_add_epi8(high, _mm_cmpeq_epi8(c, _mm_set1_epi8('/')));
  return _mm_add_epi8(c, _mm_shuffle_epi8(offsets, slot));
}

// Each group of four sextets as one 24-bit value in a 32-bit lane.
QUARN_TARGET_SSSE3 inline __m128i Base64Groups(__m128i sextets) {
  const __m128i pairs = _mm_maddubs_epi16(sextets, _mm_set1_epi16(0x0140));
  return _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
}

struct Operations : sse2::Operations {
  QUARN_TARGET_SSSE3 static void WriteHyphenated(const unsigned char* key,
                                                 char (&text)[37]) noexcept;
  QUARN_TARGET_SSSE3 static void WriteBase64(const unsigned char* key, char (&text)[23]) noexcept;
  QUARN_TARGET_SSSE3 static PlainReading PlainBase64(const unsigned char* p,
                                                     unsigned char (&key)[16]) noexcept {
    return sse2::PlainBase64From<Base64Values, Base64Groups>(p, key);
  }
};
}  // namespace ssse3
#endif

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_SSE2
#endif  // QUARN_IDENTITY_KEYFORMSSSE2_H_
