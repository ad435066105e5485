// The three text forms of a key. Everything works in fixed local areas:
// nothing is allocated and no formatted I/O runs on the common path.

#include "identity/KeyForms.h"

#include <cstring>  // std::memcpy, strnlen

#include "Quarn/Identities.h"

namespace Quarn {

const unsigned char NullKey[16] = {};
const char NullBase64Key[23] = "AAAAAAAAAAAAAAAAAAAAAA";
const char NullStringKey[37] = "00000000-0000-0000-0000-000000000000";
const int NullIntKey[4] = {};

namespace internal {
namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789abcdef";

// Where the field of key byte i starts in the hyphenated form.
constexpr unsigned char kFieldStart[16] = {0,  2,  4,  6,  9,  11, 14, 16,
                                           19, 21, 24, 26, 28, 30, 32, 34};

constexpr unsigned char kInvalid = 0x80;

// Base64 alphabet index of each byte, kInvalid for everything else (white
// space and '=' included).
struct Base64Table {
  unsigned char value[256];
  constexpr Base64Table() : value() {
    for (int c = 0; c < 256; ++c) value[c] = kInvalid;
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kBase64Alphabet[i])] =
        static_cast<unsigned char>(i);
  }
};
constexpr Base64Table kBase64Value;

// Hexadecimal value of each byte, kInvalid for non-digits (NUL included).
struct HexTable {
  unsigned char value[256];
  constexpr HexTable() : value() {
    for (int c = 0; c < 256; ++c) value[c] = kInvalid;
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<unsigned char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<unsigned char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<unsigned char>(c - 'A' + 10);
  }
};
constexpr HexTable kHexValue;

// Two lower-case hexadecimal digits of each byte value.
struct HexPairs {
  char pair[256][2];
  constexpr HexPairs() : pair() {
    for (int b = 0; b < 256; ++b) {
      pair[b][0] = kHexDigits[b >> 4];
      pair[b][1] = kHexDigits[b & 0x0f];
    }
  }
};
constexpr HexPairs kHexPairs;

// White space as isspace judges it in the C locale; bytes 0x80-0xff never are.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Key bytes with each group of four reversed; the mapping is its own inverse.
inline void ReverseGroups(const unsigned char* in, unsigned char* out) {
  for (int g = 0; g < 16; g += 4) {
    out[g] = in[g + 3];
    out[g + 1] = in[g + 2];
    out[g + 2] = in[g + 1];
    out[g + 3] = in[g];
  }
}

}  // namespace

int Base64Encode(const unsigned char* in, std::size_t count, char* out, std::size_t capacity) {
  std::size_t written = 0;
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    if (written + 4 > capacity) return -1;
    const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
    out[written++] = kBase64Alphabet[b0 >> 2];
    out[written++] = kBase64Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[written++] = kBase64Alphabet[((b1 & 0x0f) << 2) | (b2 >> 6)];
    out[written++] = kBase64Alphabet[b2 & 0x3f];
  }
  const std::size_t rest = count - i;
  if (rest > 0) {
    if (written + 4 > capacity) return -1;
    const unsigned b0 = in[i], b1 = rest > 1 ? in[i + 1] : 0;
    out[written++] = kBase64Alphabet[b0 >> 2];
    out[written++] = kBase64Alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[written++] = rest > 1 ? kBase64Alphabet[(b1 & 0x0f) << 2] : '=';
    out[written++] = '=';
  }
  if (written >= capacity) return -1;
  out[written] = '\0';
  return static_cast<int>(written);
}

int Base64Decode(const char* in, unsigned char* out, std::size_t capacity) {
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
        if (!(n < capacity)) return -1;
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

bool ReadHexField(const char* text, unsigned char& byte) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (IsSpace(*p)) ++p;
  if (*p == '\0') return false;  // input ends before the conversion
  int width = 2;
  bool negative = false;
  bool digits = false;
  unsigned value = 0;
  unsigned char c = *p;
  if (c == '-' || c == '+') {
    negative = (c == '-');
    --width;
    c = *++p;
  }
  if (width != 0 && c == '0') {
    // A leading 0 is a digit; an 'x' after it is consumed as a prefix.
    --width;
    digits = true;
    c = *++p;
    if (width != 0 && (c == 'x' || c == 'X')) {
      --width;
      c = *++p;
    }
  }
  while (c != '\0' && width != 0) {
    const unsigned v = kHexValue.value[c];
    if (v == kInvalid) break;
    value = value * 16 + v;
    digits = true;
    --width;
    c = *++p;
  }
  if (!digits) return false;  // nothing, or a lone sign
  // The value is converted as an unsigned number, a minus sign negating it
  // modulo 2^n; the low 8 bits are the same at every width.
  byte = static_cast<unsigned char>(negative ? 0u - value : value);
  return true;
}

}  // namespace internal

using internal::kBase64Value;
using internal::kFieldStart;
using internal::kHexPairs;
using internal::kHexValue;
using internal::kInvalid;

void KeyToString(const unsigned char* key, char (&text)[37]) {
  char* out = text;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
    out[0] = kHexPairs.pair[key[i]][0];
    out[1] = kHexPairs.pair[key[i]][1];
    out += 2;
  }
  *out = '\0';
}

bool KeyFromString(const char* text, unsigned char (&key)[16]) {
  if (strnlen(text, 36) < 36) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);

  // Common path: every field two plain hexadecimal digits.
  unsigned char bytes[16];
  unsigned bad = 0;
  for (int i = 0; i < 16; ++i) {
    const unsigned hi = kHexValue.value[p[kFieldStart[i]]];
    const unsigned lo = kHexValue.value[p[kFieldStart[i] + 1]];
    bad |= hi | lo;
    bytes[i] = static_cast<unsigned char>((hi << 4) | lo);
  }
  if ((bad & kInvalid) == 0) {
    std::memcpy(key, bytes, 16);
    return true;
  }

  // Anything unusual: field by field, storing each byte as it converts.
  for (int i = 0; i < 16; ++i) {
    unsigned char byte;
    if (!internal::ReadHexField(text + kFieldStart[i], byte)) return false;
    key[i] = byte;
  }
  return true;
}

void KeyToBase64(const unsigned char* key, char (&text)[23]) {
  unsigned char reordered[16];
  internal::ReverseGroups(key, reordered);
  char work[25];
  internal::Base64Encode(reordered, 16, work, sizeof work);
  std::memcpy(text, work, 22);
  text[22] = '\0';
}

bool KeyFromBase64(const char* text, unsigned char (&key)[16]) {
  if (strnlen(text, 22) < 22) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  unsigned char work[17] = {};

  // Common path: 22 alphabet characters, decoded directly.
  unsigned bad = 0;
  unsigned v[22];
  for (int i = 0; i < 22; ++i) {
    v[i] = kBase64Value.value[p[i]];
    bad |= v[i];
  }
  if ((bad & kInvalid) == 0) {
    // The 22nd character carries two bits; the other four must be zero.
    if ((v[21] & 0x0f) != 0) return false;
    for (int g = 0, o = 0; g < 20; g += 4, o += 3) {
      const unsigned bits = (v[g] << 18) | (v[g + 1] << 12) | (v[g + 2] << 6) | v[g + 3];
      work[o] = static_cast<unsigned char>(bits >> 16);
      work[o + 1] = static_cast<unsigned char>(bits >> 8);
      work[o + 2] = static_cast<unsigned char>(bits);
    }
    work[15] = static_cast<unsigned char>((v[20] << 2) | (v[21] >> 4));
  } else {
    // White space, '=' or foreign bytes: the general decoder on the first 22
    // characters followed by the padding the form leaves out.
    char padded[25];
    std::memcpy(padded, text, 22);
    padded[22] = '=';
    padded[23] = '=';
    padded[24] = '\0';
    if (internal::Base64Decode(padded, work, sizeof work) < 0) return false;
  }
  internal::ReverseGroups(work, key);
  return true;
}

void KeyToInts(const unsigned char* key, int (&ints)[4]) {
  for (int i = 0; i < 4; ++i) {
    const unsigned char* b = key + 4 * i;
    const std::uint32_t u = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                            (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
    // Two's complement reading of the 32 bits.
    ints[i] = u < 0x80000000u ? static_cast<int>(u)
                              : -static_cast<int>(~u) - 1;
  }
}

bool KeyFromInts(const int* ints, unsigned char (&key)[16]) {
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t u = static_cast<std::uint32_t>(ints[i]);
    key[4 * i] = static_cast<unsigned char>(u >> 24);
    key[4 * i + 1] = static_cast<unsigned char>(u >> 16);
    key[4 * i + 2] = static_cast<unsigned char>(u >> 8);
    key[4 * i + 3] = static_cast<unsigned char>(u);
  }
  return true;
}

}  // namespace Quarn
