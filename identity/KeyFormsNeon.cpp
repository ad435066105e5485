// The key text forms with 64-bit ARM's Advanced SIMD, which every AArch64
// processor has: table lookups across one to four 16-byte registers put the
// characters in place and give their values.

#include "identity/KeyFormRow.h"

#if defined(QUARN_INTERNAL_HAVE_NEON)

#include <cstdint>

#include "identity/KeyFormsCommon.h"
#include "platform/Simd.h"

namespace Quarn {
namespace internal {
namespace neon {
namespace {

constexpr std::uint8_t x = 0xff;  // a table index that gives zero

// A table of 64 bytes in four registers.
uint8x16x4_t Load64(const std::uint8_t (&table)[64]) {
  return {{vld1q_u8(table), vld1q_u8(table + 16), vld1q_u8(table + 32), vld1q_u8(table + 48)}};
}

// The Base64 alphabet, and each character's sextet plus one (0: none) for
// characters 0-63 and 64-127.
struct Base64Tables {
  std::uint8_t alphabet[64];
  std::uint8_t low[64];
  std::uint8_t high[64];
  constexpr Base64Tables() : alphabet(), low(), high() {
    for (int i = 0; i < 64; ++i) {
      alphabet[i] = static_cast<std::uint8_t>(kBase64Alphabet[i]);
      const unsigned lowValue = kBase64Value.value[i];
      const unsigned highValue = kBase64Value.value[i + 64];
      low[i] = static_cast<std::uint8_t>(lowValue == kInvalid ? 0 : lowValue + 1);
      high[i] = static_cast<std::uint8_t>(highValue == kInvalid ? 0 : highValue + 1);
    }
  }
};
constexpr Base64Tables kBase64Tables;

// Values of 16 hexadecimal digits; `valid` gets 0xff in every lane that
// holds one, zero elsewhere.
inline uint8x16_t HexValues(uint8x16_t c, uint8x16_t& valid) {
  const uint8x16_t digit = vsubq_u8(c, vdupq_n_u8('0'));
  const uint8x16_t letter = vsubq_u8(vorrq_u8(c, vdupq_n_u8(0x20)), vdupq_n_u8('a'));
  const uint8x16_t isDigit = vcltq_u8(digit, vdupq_n_u8(10));
  const uint8x16_t isLetter = vcltq_u8(letter, vdupq_n_u8(6));
  valid = vorrq_u8(isDigit, isLetter);
  return vbslq_u8(isDigit, digit, vaddq_u8(letter, vdupq_n_u8(10)));
}

// The 24-bit value of each group of four sextets, the first in the lane's
// first byte and most significant.
inline uint32x4_t Groups(uint8x16_t sextets) {
  const uint32x4_t u = vreinterpretq_u32_u8(sextets);
  const uint32x4_t first = vshlq_n_u32(vandq_u32(u, vdupq_n_u32(0x3f)), 18);
  const uint32x4_t second = vshlq_n_u32(vandq_u32(u, vdupq_n_u32(0x3f00)), 4);
  const uint32x4_t third = vshrq_n_u32(vandq_u32(u, vdupq_n_u32(0x3f0000)), 10);
  return vorrq_u32(vorrq_u32(first, second), vorrq_u32(third, vshrq_n_u32(u, 24)));
}

// The four sextets of each 24-bit lane value, the first in the lane's first
// byte.
inline uint8x16_t Sextets(uint8x16_t groups) {
  const uint32x4_t v = vreinterpretq_u32_u8(groups);
  const uint32x4_t first = vandq_u32(vshrq_n_u32(v, 18), vdupq_n_u32(0x3f));
  const uint32x4_t second = vandq_u32(vshrq_n_u32(v, 4), vdupq_n_u32(0x3f00));
  const uint32x4_t third = vandq_u32(vshlq_n_u32(v, 10), vdupq_n_u32(0x3f0000));
  const uint32x4_t fourth = vandq_u32(vshlq_n_u32(v, 24), vdupq_n_u32(0x3f000000));
  return vreinterpretq_u8_u32(vorrq_u32(vorrq_u32(first, second), vorrq_u32(third, fourth)));
}

// The sextets plus one of 16 characters; zero where a character is outside
// the alphabet.
inline uint8x16_t Base64Values(uint8x16_t c, const uint8x16x4_t& low, const uint8x16x4_t& high) {
  return vorrq_u8(vqtbl4q_u8(low, c), vqtbl4q_u8(high, vsubq_u8(c, vdupq_n_u8(64))));
}

}  // namespace

// Both forms by table lookups.
struct Operations {
  static void WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept;
  static void WriteBase64(const unsigned char* key, char (&text)[23]) noexcept;
  static PlainReading PlainHyphenated(const unsigned char* text, unsigned char (&key)[16]) noexcept;
  static PlainReading PlainBase64(const unsigned char* text, unsigned char (&key)[16]) noexcept;
};

inline PlainReading Operations::PlainHyphenated(const unsigned char* text,
                                                unsigned char (&key)[16]) noexcept {
  // Characters 0-15, 16-31 and 20-35; the digits gathered from them.
  const uint8x16x2_t front = {{vld1q_u8(text), vld1q_u8(text + 16)}};
  const uint8x16x2_t back = {{front.val[1], vld1q_u8(text + 20)}};
  static constexpr std::uint8_t kFront[16] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17};
  static constexpr std::uint8_t kBack[16] = {3,  16, 17, 18, 20, 21, 22, 23,
                                             24, 25, 26, 27, 28, 29, 30, 31};
  uint8x16_t valid0, valid1;
  const uint8x16_t v0 = HexValues(vqtbl2q_u8(front, vld1q_u8(kFront)), valid0);
  const uint8x16_t v1 = HexValues(vqtbl2q_u8(back, vld1q_u8(kBack)), valid1);
  if (vminvq_u8(vandq_u8(valid0, valid1)) == 0) return PlainReading::kUnusual;
  // High digits stand at even places, low digits at odd ones.
  vst1q_u8(key, vsliq_n_u8(vuzp2q_u8(v0, v1), vuzp1q_u8(v0, v1), 4));
  return PlainReading::kKey;
}

inline PlainReading Operations::PlainBase64(const unsigned char* p,
                                            unsigned char (&key)[16]) noexcept {
  // Characters 0-15, and 6-21 so that the last groups cover 14-21.
  const uint8x16x4_t low = Load64(kBase64Tables.low);
  const uint8x16x4_t high = Load64(kBase64Tables.high);
  const uint8x16_t first = Base64Values(vld1q_u8(p), low, high);
  const uint8x16_t second = Base64Values(vld1q_u8(p + 6), low, high);
  if (vminvq_u8(vminq_u8(first, second)) == 0) return PlainReading::kUnusual;
  std::uint32_t g[4], h[4];
  vst1q_u32(g, Groups(vsubq_u8(first, vdupq_n_u8(1))));
  vst1q_u32(h, Groups(vsubq_u8(second, vdupq_n_u8(1))));
  return Base64Combine(g, h, key);
}

void Operations::WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept {
  static constexpr std::uint8_t kDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  const uint8x16_t bytes = vld1q_u8(key);
  const uint8x16_t digits = vld1q_u8(kDigits);
  const uint8x16_t high = vqtbl1q_u8(digits, vshrq_n_u8(bytes, 4));
  const uint8x16_t low = vqtbl1q_u8(digits, vandq_u8(bytes, vdupq_n_u8(0x0f)));
  // Digits 0-15 and 16-31, in text order.
  const uint8x16x2_t d = {{vzip1q_u8(high, low), vzip2q_u8(high, low)}};
  // Characters 0-15, 16-31 and 21-36: digits, hyphens and the terminator.
  static constexpr std::uint8_t kHead[16] = {0, 1, 2, 3, 4, 5, 6, 7, x, 8, 9, 10, 11, x, 12, 13};
  static constexpr std::uint8_t kMiddle[16] = {14, 15, x,  16, 17, 18, 19, x,
                                               20, 21, 22, 23, 24, 25, 26, 27};
  static constexpr std::uint8_t kTail[16] = {18, 19, x, 20, 21, 22, 23, 24,
                                             25, 26, 27, 28, 29, 30, 31, x};
  static constexpr std::uint8_t kHeadFixed[16] = {0, 0, 0, 0, 0, 0, 0, 0, '-', 0, 0, 0, 0, '-', 0, 0};
  static constexpr std::uint8_t kMiddleFixed[16] = {0, 0, '-', 0, 0, 0, 0, '-', 0, 0, 0, 0, 0, 0, 0, 0};
  static constexpr std::uint8_t kTailFixed[16] = {0, 0, '-', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  unsigned char* out = reinterpret_cast<unsigned char*>(text);
  vst1q_u8(out, vorrq_u8(vqtbl2q_u8(d, vld1q_u8(kHead)), vld1q_u8(kHeadFixed)));
  vst1q_u8(out + 16, vorrq_u8(vqtbl2q_u8(d, vld1q_u8(kMiddle)), vld1q_u8(kMiddleFixed)));
  vst1q_u8(out + 21, vorrq_u8(vqtbl2q_u8(d, vld1q_u8(kTail)), vld1q_u8(kTailFixed)));
}

void Operations::WriteBase64(const unsigned char* key, char (&text)[23]) noexcept {
  // The key with each group of four bytes reversed, r; group j of its three
  // bytes in 32-bit lane j as r[3j] << 16 | r[3j + 1] << 8 | r[3j + 2].
  const uint8x16_t r = vrev32q_u8(vld1q_u8(key));
  static constexpr std::uint8_t kFirst[16] = {2, 1, 0, x, 5, 4, 3, x, 8, 7, 6, x, 11, 10, 9, x};
  static constexpr std::uint8_t kSecond[16] = {14, 13, 12, x, x, x, 15, x, x, x, x, x, x, x, x, x};
  const uint8x16x4_t alphabet = Load64(kBase64Tables.alphabet);
  const uint8x16_t first = vqtbl4q_u8(alphabet, Sextets(vqtbl1q_u8(r, vld1q_u8(kFirst))));
  const uint8x16_t second = vqtbl4q_u8(alphabet, Sextets(vqtbl1q_u8(r, vld1q_u8(kSecond))));
  unsigned char* out = reinterpret_cast<unsigned char*>(text);
  vst1q_u8(out, first);
  // Characters 15-21 and the terminator.
  vst1_u8(out + 15, vset_lane_u8(0, vget_low_u8(vextq_u8(first, second, 15)), 7));
}

}  // namespace neon

// Every AArch64 processor runs it.
QUARN_KEY_FORM_ROW(kNeonRow, "neon", RunsEverywhere, neon::Operations, );
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_NEON
