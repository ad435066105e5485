// The hyphenated form in plain C++: the portable writing and direct reading.
// The general reading is in KeyFormsGeneral.cpp, out of line, so that the
// plain path keeps few registers.

#include <cstring>  // std::memcpy

#include "identity/KeyFormsCommon.h"
#include "identity/KeyForms.h"

namespace Quarn {
namespace internal {
namespace portable {
namespace {

// The direct reading, inlined into the two functions that follow it.
inline PlainReading PlainHyphenated(const unsigned char* text, unsigned char (&key)[16]) {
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

}  // namespace

void WriteHyphenated(const unsigned char* key, char (&text)[37]) noexcept {
  // Fixed positions, so every store has a constant offset.
  for (int i = 0; i < 16; ++i) std::memcpy(text + kHexFieldAt[i], kHexPairs.pair[key[i]], 2);
  text[8] = text[13] = text[18] = text[23] = '-';
  text[36] = '\0';
}

PlainReading ReadPlainHyphenated(const unsigned char* text, unsigned char (&key)[16]) noexcept {
  return PlainHyphenated(text, key);
}

TextRead ReadHyphenated(const char* text, std::size_t length, unsigned char (&key)[16]) noexcept {
  if (!HoldsForm(text, length, 36)) return TextRead::kRejected;
  return FinishHyphenated(PlainHyphenated(Bytes(text), key), text, length, key);
}

bool ReadTerminatedHyphenated(const char* text, unsigned char (&key)[16]) noexcept {
  return ReadHyphenated(text, kToTerminator, key) != TextRead::kRejected;
}

}  // namespace portable
}  // namespace internal
}  // namespace Quarn
