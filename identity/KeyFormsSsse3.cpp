// The key text forms with SSSE3's byte shuffles, for processors that have
// them: every function here is compiled for SSSE3 and runs only where
// CpuHasSsse3() (its row in the dispatch table says so).

#include "identity/KeyFormsSse2.h"
#include "identity/KeyFormRow.h"

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)

#include <cstdint>
#include <cstring>  // std::memcpy

#include "platform/ByteOrder.h"
#include "platform/Cpu.h"

namespace Quarn {
namespace internal {
namespace ssse3 {

QUARN_TARGET_SSSE3 void Operations::WriteBase64(const unsigned char* key,
                                                char (&text)[23]) noexcept {
  // The key with each group of four bytes reversed, r, read three bytes
  // (b0 b1 b2) to a 32-bit lane, laid out b1 b0 b2 b1: the lane's low half
  // holds b0 b1 and its high half b1 b2, most significant byte first.
  const __m128i spread = _mm_shuffle_epi8(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(key)),
      _mm_setr_epi8(2, 3, 1, 2, 7, 0, 6, 7, 4, 5, 11, 4, 9, 10, 8, 9));
  // Sextets a (bits 10-15 of the low half) and c (bits 6-11 of the high
  // half) shifted down into bytes 0 and 2; b (bits 4-9 low) and d (bits 0-5
  // high) shifted up into bytes 1 and 3.
  const __m128i ac = _mm_mulhi_epu16(_mm_and_si128(spread, _mm_set1_epi32(0x0fc0fc00)),
                                     _mm_set1_epi32(0x04000040));
  const __m128i bd = _mm_mullo_epi16(_mm_and_si128(spread, _mm_set1_epi32(0x003f03f0)),
                                     _mm_set1_epi32(0x01000010));
  const __m128i sextets = _mm_or_si128(ac, bd);
  // The alphabet as an offset per range: A-Z, a-z, 0-9, '+', '/'.
  const __m128i range = _mm_sub_epi8(_mm_subs_epu8(sextets, _mm_set1_epi8(51)),
                                     _mm_cmpgt_epi8(sextets, _mm_set1_epi8(25)));
  const __m128i offsets = _mm_setr_epi8('A', 'a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '+' - 62, '/' - 63, 0, 0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text),
                   _mm_add_epi8(sextets, _mm_shuffle_epi8(offsets, range)));
  // Bytes 12-15 of r: two pairs of characters, and the last byte with four
  // zero bits.
  const std::uint32_t last = LoadLittle32(key + 12);
  std::memcpy(text + 16, kBase64Pairs.pair[(last >> 20) & 0xfff], 2);
  std::memcpy(text + 18, kBase64Pairs.pair[(last >> 8) & 0xfff], 2);
  std::memcpy(text + 20, kBase64Pairs.pair[(last & 0xff) << 4], 2);
  text[22] = '\0';
}

QUARN_TARGET_SSSE3 void Operations::WriteHyphenated(const unsigned char* key,
                                                    char (&text)[37]) noexcept {
  __m128i first, second;  // digits 0-15 and 16-31
  sse2_text::HexDigits(key, first, second);
  const char x = static_cast<char>(0x80);  // a shuffle index that gives zero
  // Characters 0-15: digits 0-7, '-', digits 8-11, '-', digits 12-13.
  const __m128i head = _mm_or_si128(
      _mm_shuffle_epi8(first, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, x, 8, 9, 10, 11, x, 12, 13)),
      _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, '-', 0, 0, 0, 0, '-', 0, 0));
  // Characters 16-31: digits 14-15, '-', digits 16-19, '-', digits 20-27.
  const __m128i middle = _mm_or_si128(
      _mm_or_si128(
          _mm_shuffle_epi8(first, _mm_setr_epi8(14, 15, x, x, x, x, x, x, x, x, x, x, x, x, x, x)),
          _mm_shuffle_epi8(second, _mm_setr_epi8(x, x, x, 0, 1, 2, 3, x, 4, 5, 6, 7, 8, 9, 10, 11))),
      _mm_setr_epi8(0, 0, '-', 0, 0, 0, 0, '-', 0, 0, 0, 0, 0, 0, 0, 0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text), head);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(text + 16), middle);
  // Characters 32-35: digits 28-31.
  const int tail = _mm_cvtsi128_si32(_mm_srli_si128(second, 12));
  std::memcpy(text + 32, &tail, 4);
  text[36] = '\0';
}

}  // namespace ssse3

// Where the processor has SSSE3.
QUARN_KEY_FORM_ROW(kSsse3Row, "ssse3", CpuHasSsse3, ssse3::Operations, QUARN_TARGET_SSSE3);
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_X86_TARGETS
