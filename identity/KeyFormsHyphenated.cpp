// The hyphenated form in plain C++: the portable writing and direct reading
// (its row is in KeyFormsBase64.cpp). The general reading is in
// KeyFormsGeneral.cpp, out of line, so that the plain path keeps few
// registers.

#include <cstring>  // std::memcpy

#include "identity/KeyFormsCommon.h"
#include "identity/KeyForms.h"

namespace Quarn {
namespace internal {
namespace portable {

PlainReading Operations::PlainHyphenated(const unsigned char* text,
                                         unsigned char (&key)[16]) noexcept {
  unsigned char bytes[16];
  unsigned bad = 0;
  for (int i = 0; i < 16; ++i) {
    const unsigned hi = kHexValue.value[text[kHexFieldAt[i]]];
    const unsigned lo = kHexValue.value[text[kHexFieldAt[i] + 1]];
    bad |= hi | lo;
    bytes[i] = static_cast<unsigned char>((hi << 4) | lo);
  }
  if ((bad & kInvalid) != 0) return PlainReading::kUnusual;
  std::memcpy(key, bytes, 16);
  return PlainReading::kKey;
}

void Operations::WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept {
  // Fixed positions, so every store has a constant offset.
  for (int i = 0; i < 16; ++i) std::memcpy(text + kHexFieldAt[i], kHexPairs.pair[key[i]], 2);
  text[8] = text[13] = text[18] = text[23] = '-';
  text[36] = '\0';
}

}  // namespace portable
}  // namespace internal
}  // namespace Quarn
