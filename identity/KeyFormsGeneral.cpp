// The general readings of the key text forms, which take over when a text is
// not plain: the hyphenated form field by field as "%2hx" converts, and the
// Base64 form through the general decoding. Every row shares them.

#include <cstring>  // std::memcpy, std::memchr

#include "identity/KeyFormsCommon.h"
#include "identity/KeyForms.h"

namespace Quarn {
namespace internal {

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
