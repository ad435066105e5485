// The Base64 form in plain C++: the portable writing and direct reading, and
// the portable row. The general decoding is in KeyFormsGeneral.cpp.

#include <cstdint>  // std::uint64_t words of the 128 bits
#include <cstring>  // std::memcpy
#include <utility>  // std::index_sequence for the unrolled reading

#include "identity/KeyFormsCommon.h"
#include "identity/KeyFormRow.h"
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

}  // namespace

namespace portable {

inline PlainReading Operations::PlainBase64(const unsigned char* p,
                                            unsigned char (&key)[16]) noexcept {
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

void Operations::WriteBase64(const unsigned char* key, char (&text)[23]) noexcept {
  // The 128 bits (see StoreBase64Words), then four zero bits to fill the
  // 22nd character, taken 12 bits (two characters) at a time.
  const std::uint64_t high = (std::uint64_t{LoadLittle32(key)} << 32) | LoadLittle32(key + 4);
  const std::uint64_t low = (std::uint64_t{LoadLittle32(key + 8)} << 32) | LoadLittle32(key + 12);
  for (int i = 0; i < 11; ++i) {
    std::memcpy(text + 2 * i, kBase64Pairs.pair[Bits12(high, low, 12 * i)], 2);
  }
  text[22] = '\0';
}

}  // namespace portable

// The portable row, slowest of all and run everywhere.
QUARN_KEY_FORM_ROW(kPortableRow, "portable", RunsEverywhere, portable::Operations, );

}  // namespace internal
}  // namespace Quarn
