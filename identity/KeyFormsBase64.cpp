// The Base64 form in plain C++: the portable writing and direct reading, and
// the general decoding that takes over when a text is not plain.

#include <cstdint>  // std::uint64_t words of the 128 bits
#include <cstring>  // std::memcpy, std::memchr
#include <utility>  // std::index_sequence for the unrolled reading

#include "identity/KeyFormsCommon.h"
#include "identity/KeyForms.h"
#include "platform/ByteOrder.h"

namespace Quarn {
namespace internal {
namespace {

// The 12 bits at `start` (counted from the most significant end) of the 132
// bits high:low:0000. Called with constants, so each folds to a shift or two.
inline unsigned Bits12(std::uint64_t high, std::uint64_t low, int start) {
  if (start + 12 <= 64) return static_cast<unsigned>(high >> (52 - start)) & 0xfff;
  if (start < 64) {
    return static_cast<unsigned>((high << (start - 52)) | (low >> (116 - start))) & 0xfff;
  }
  if (start + 12 <= 128) return static_cast<unsigned>(low >> (116 - start)) & 0xfff;
  return static_cast<unsigned>(low << (start - 116)) & 0xfff;
}

// The OR of the table values of characters I..., kInvalid among them when
// any is outside the alphabet. A fold, so it unrolls at any optimisation.
template <std::size_t... I>
inline unsigned AnyInvalid(const unsigned char* p, std::index_sequence<I...>) {
  return (0u | ... | unsigned{kBase64Value.value[p[I]]});
}

// The sextets of characters I... (all in the alphabet), the first at bit
// Top, each next one six bits lower.
template <int Top, std::size_t... I>
inline std::uint64_t SextetsAt(const unsigned char* p, std::index_sequence<I...>) {
  return (std::uint64_t{0} | ... |
          (std::uint64_t{kBase64Value.value[p[I]]} << (Top - 6 * static_cast<int>(I))));
}

// The direct reading, inlined into the two functions that use it.
inline PlainReading PlainBase64(const unsigned char* p, unsigned char (&key)[16]) {
  const unsigned last = kBase64Value.value[p[21]];
  const unsigned bad = AnyInvalid(p, std::make_index_sequence<22>());
  if ((bad & kInvalid) != 0) return PlainReading::kUnusual;
  // The 22nd character carries two bits; the other four must be zero.
  if ((last & 0x0f) != 0) return PlainReading::kRejected;
  // The first ten characters and four bits of the eleventh make the high
  // word, the rest the low word.
  const unsigned middle = kBase64Value.value[p[10]];
  const std::uint64_t high = SextetsAt<58>(p, std::make_index_sequence<10>()) | (middle >> 2);
  const std::uint64_t low = (std::uint64_t{middle & 0x03} << 62) |
                            SextetsAt<56>(p + 11, std::make_index_sequence<10>()) | (last >> 4);
  StoreBase64Words(high, low, key);
  return PlainReading::kKey;
}

}  // namespace

namespace portable {

void WriteBase64(const unsigned char* key, char (&text)[23]) noexcept {
  // The 128 bits (see StoreBase64Words), then four zero bits to fill the
  // 22nd character, taken 12 bits (two characters) at a time.
  const std::uint64_t high = (std::uint64_t{LoadLittle32(key)} << 32) | LoadLittle32(key + 4);
  const std::uint64_t low = (std::uint64_t{LoadLittle32(key + 8)} << 32) | LoadLittle32(key + 12);
  for (int i = 0; i < 11; ++i) {
    std::memcpy(text + 2 * i, kBase64Pairs.pair[Bits12(high, low, 12 * i)], 2);
  }
  text[22] = '\0';
}

PlainReading ReadPlainBase64(const unsigned char* text, unsigned char (&key)[16]) noexcept {
  return PlainBase64(text, key);
}

TextRead ReadBase64(const char* text, std::size_t length, unsigned char (&key)[16]) noexcept {
  if (!HoldsForm(text, length, 22)) return TextRead::kRejected;
  return FinishBase64(PlainBase64(Bytes(text), key), text, length, key);
}

}  // namespace portable

int Base64Decode(const char* in, unsigned char* out, std::size_t capacity) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
  int state = 0;  // characters taken within the current group of four
  std::size_t n = 0;  // whole bytes produced
  for (; *p != '\0'; ++p) {
    const unsigned char c = *p;
    if (IsSpace(c)) continue;
    if (c == '=') break;
    const unsigned v = kBase64Value.value[c];
    if (v == kInvalid) return -1;
    switch (state) {
      case 0:
        if (!(n < capacity)) return -1;
        out[n] = static_cast<unsigned char>(v << 2);
        state = 1;
        break;
      case 1:
        if (!(n + 1 < capacity)) return -1;
        out[n] = static_cast<unsigned char>(out[n] | (v >> 4));
        out[n + 1] = static_cast<unsigned char>((v & 0x0f) << 4);
        ++n;
        state = 2;
        break;
      case 2:
        if (!(n + 1 < capacity)) return -1;
        out[n] = static_cast<unsigned char>(out[n] | (v >> 2));
        out[n + 1] = static_cast<unsigned char>((v & 0x03) << 6);
        ++n;
        state = 3;
        break;
      default:
        // The third character made sure that byte n fits.
        out[n] = static_cast<unsigned char>(out[n] | v);
        ++n;
        state = 0;
        break;
    }
  }
  if (*p == '\0') return state == 0 ? static_cast<int>(n) : -1;

  // Padding: "=" after three characters of a group, "==" (white space
  // between allowed) after two, then nothing but white space.
  ++p;
  if (state == 0 || state == 1) return -1;
  if (state == 2) {
    while (IsSpace(*p)) ++p;
    if (*p != '=') return -1;
    ++p;
  }
  for (; *p != '\0'; ++p) {
    if (!IsSpace(*p)) return -1;
  }
  // The last character's leftover bits must be zero.
  if (out[n] != 0) return -1;
  return static_cast<int>(n);
}

bool ReadBase64Decoded(const char* text, unsigned char (&key)[16]) noexcept {
  if (std::memchr(text, '\0', 22) != nullptr) return false;  // the text ends early
  unsigned char work[17] = {};
  char padded[25];
  std::memcpy(padded, text, 22);
  padded[22] = '=';
  padded[23] = '=';
  padded[24] = '\0';
  if (Base64Decode(padded, work, sizeof work) < 0) return false;
  // Each group of four reversed back.
  for (int g = 0; g < 16; g += 4) {
    key[g] = work[g + 3];
    key[g + 1] = work[g + 2];
    key[g + 2] = work[g + 1];
    key[g + 3] = work[g];
  }
  return true;
}

}  // namespace internal
}  // namespace Quarn
