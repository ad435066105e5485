// The hyphenated form in plain C++: the portable writing and direct reading,
// and the general reading that converts field by field as "%2hx" does.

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

}  // namespace portable

bool ReadHexField(const char* text, std::size_t length, unsigned char& byte) noexcept {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // The character at i, zero once the text has ended.
  std::size_t i = 0;
  const auto at = [p, length](std::size_t n) -> unsigned char { return n < length ? p[n] : 0; };
  while (IsSpace(at(i))) ++i;
  unsigned char c = at(i);
  if (c == '\0') return false;  // input ends before the conversion
  int width = 2;
  bool negative = false;
  bool digits = false;
  unsigned value = 0;
  if (c == '-' || c == '+') {
    negative = (c == '-');
    --width;
    c = at(++i);
  }
  if (c == '0') {  // at least one character of the width is left here
    // A leading 0 is a digit; an 'x' after it is consumed as a prefix.
    --width;
    digits = true;
    c = at(++i);
    if (width != 0 && (c == 'x' || c == 'X')) {
      --width;
      c = at(++i);
    }
  }
  while (c != '\0' && width != 0) {
    const unsigned v = kHexValue.value[c];
    if (v == kInvalid) break;
    value = value * 16 + v;
    digits = true;
    --width;
    c = at(++i);
  }
  if (!digits) return false;  // nothing, or a lone sign
  // The value is converted as an unsigned number, a minus sign negating it
  // modulo 2^n; the low 8 bits are the same at every width.
  byte = static_cast<unsigned char>(negative ? 0u - value : value);
  return true;
}

bool ReadHexFields(const char* text, std::size_t length, unsigned char (&key)[16]) noexcept {
  for (int i = 0; i < 16; ++i) {
    unsigned char byte;
    if (!ReadHexField(text + kHexFieldAt[i], length - kHexFieldAt[i], byte)) return false;
    key[i] = byte;
  }
  return true;
}

}  // namespace internal
}  // namespace Quarn
