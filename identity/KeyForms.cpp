// The three text forms of a key. Everything works in fixed local areas:
// nothing is allocated and no formatted I/O runs on the common path.

#include "identity/KeyForms.h"

#include <cstdint>  // std::uint32_t, std::uint64_t words of the Base64 form
#include <cstring>  // std::memcpy, strnlen
#include <utility>  // std::index_sequence for the unrolled Base64 reading

#if defined(QUARN_KEYFORMS_SSE2)
#include <emmintrin.h>  // SSE2, part of every x86-64 processor
#include <tmmintrin.h>  // SSSE3, chosen at run time where the processor has it
#endif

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

// Two Base64 characters for each 12-bit value, first character first.
struct Base64Pairs {
  char pair[4096][2];
  constexpr Base64Pairs() : pair() {
    for (int v = 0; v < 4096; ++v) {
      pair[v][0] = kBase64Alphabet[v >> 6];
      pair[v][1] = kBase64Alphabet[v & 0x3f];
    }
  }
};
constexpr Base64Pairs kBase64Pairs;

inline std::uint32_t LoadLittle32(const unsigned char* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
#endif
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
         (std::uint32_t{p[3]} << 24);
}

inline void StoreLittle32(unsigned char* p, std::uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  std::memcpy(p, &v, 4);
  return;
#endif
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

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
  if (c == '0') {  // at least one character of the width is left here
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

void KeyToStringScalar(const unsigned char* key, char (&text)[37]) {
  // Fixed positions, so every store has a constant offset.
  static constexpr unsigned char kAt[16] = {0,  2,  4,  6,  9,  11, 14, 16,
                                            19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 16; ++i) std::memcpy(text + kAt[i], kHexPairs.pair[key[i]], 2);
  text[8] = text[13] = text[18] = text[23] = '-';
  text[36] = '\0';
}

void GatherDigits(const unsigned char* text, unsigned char (&digits)[32]) {
  std::memcpy(digits, text, 8);
  std::memcpy(digits + 8, text + 9, 4);
  std::memcpy(digits + 12, text + 14, 4);
  std::memcpy(digits + 16, text + 19, 4);
  std::memcpy(digits + 20, text + 24, 12);
}

bool KeyDigitsScalar(const unsigned char* digits, unsigned char (&bytes)[16]) {
  unsigned bad = 0;
  for (int i = 0; i < 16; ++i) {
    const unsigned hi = kHexValue.value[digits[2 * i]];
    const unsigned lo = kHexValue.value[digits[2 * i + 1]];
    bad |= hi | lo;
    bytes[i] = static_cast<unsigned char>((hi << 4) | lo);
  }
  return (bad & kInvalid) == 0;
}

// The 128 bits of a Base64 text as two words, stored into the key with each
// group of four bytes reversed (see KeyToBase64).
inline void StoreBase64Words(std::uint64_t high, std::uint64_t low, unsigned char (&key)[16]) {
  StoreLittle32(key, static_cast<std::uint32_t>(high >> 32));
  StoreLittle32(key + 4, static_cast<std::uint32_t>(high));
  StoreLittle32(key + 8, static_cast<std::uint32_t>(low >> 32));
  StoreLittle32(key + 12, static_cast<std::uint32_t>(low));
}

void KeyToBase64Scalar(const unsigned char* key, char (&text)[23]) {
  // The key with each group of four bytes reversed is the four groups read
  // as little-endian words, most significant first: 128 bits, then four zero
  // bits to fill the 22nd character, taken 12 bits (two characters) at a time.
  const std::uint64_t high = (std::uint64_t{LoadLittle32(key)} << 32) | LoadLittle32(key + 4);
  const std::uint64_t low = (std::uint64_t{LoadLittle32(key + 8)} << 32) | LoadLittle32(key + 12);
  for (int i = 0; i < 11; ++i) {
    std::memcpy(text + 2 * i, kBase64Pairs.pair[Bits12(high, low, 12 * i)], 2);
  }
  text[22] = '\0';
}

int Base64TextScalar(const unsigned char* p, unsigned char (&key)[16]) {
  const unsigned last = kBase64Value.value[p[21]];
  const unsigned bad = AnyInvalid(p, std::make_index_sequence<22>());
  if ((bad & kInvalid) != 0) return -1;
  // The 22nd character carries two bits; the other four must be zero.
  if ((last & 0x0f) != 0) return 0;
  // The first ten characters and four bits of the eleventh make the high
  // word, the rest the low word.
  const unsigned middle = kBase64Value.value[p[10]];
  const std::uint64_t high = SextetsAt<58>(p, std::make_index_sequence<10>()) | (middle >> 2);
  const std::uint64_t low = (std::uint64_t{middle & 0x03} << 62) |
                            SextetsAt<56>(p + 11, std::make_index_sequence<10>()) | (last >> 4);
  StoreBase64Words(high, low, key);
  return 1;
}

#if defined(QUARN_KEYFORMS_SSE2)
namespace {

// The 16 key bytes as 32 lower-case hexadecimal digits, in two registers.
inline void HexDigits(const unsigned char* key, __m128i& first, __m128i& second) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
  const __m128i low = _mm_and_si128(bytes, low4);
  // Nibbles in text order: high digit, then low digit, of each byte.
  const __m128i n0 = _mm_unpacklo_epi8(high, low);
  const __m128i n1 = _mm_unpackhi_epi8(high, low);
  // '0' + n, and 'a' - 10 - '0' = 39 more for n above 9.
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i gap = _mm_set1_epi8(39);
  first = _mm_add_epi8(_mm_add_epi8(n0, zero), _mm_and_si128(_mm_cmpgt_epi8(n0, nine), gap));
  second = _mm_add_epi8(_mm_add_epi8(n1, zero), _mm_and_si128(_mm_cmpgt_epi8(n1, nine), gap));
}

// Values of 16 hexadecimal digits; `bad` gets a set bit in every lane that
// holds something else.
inline __m128i HexValues(__m128i c, __m128i& bad) {
  // Signed bytes: lanes 0x80-0xff are negative and fall outside both ranges.
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i minus1 = _mm_set1_epi8(-1);
  const __m128i isDigit =
      _mm_and_si128(_mm_cmpgt_epi8(digit, minus1), _mm_cmpgt_epi8(_mm_set1_epi8(10), digit));
  const __m128i isLetter =
      _mm_and_si128(_mm_cmpgt_epi8(letter, minus1), _mm_cmpgt_epi8(_mm_set1_epi8(6), letter));
  bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(isDigit, isLetter), minus1));
  return _mm_or_si128(_mm_and_si128(isDigit, digit),
                      _mm_and_si128(isLetter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
}

// Eight bytes from 16 digit values: each pair (high, low) becomes high*16+low.
inline __m128i PairDigits(__m128i values) {
  const __m128i high = _mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00ff)), 4);
  const __m128i low = _mm_srli_epi16(values, 8);
  return _mm_or_si128(high, low);
}

}  // namespace

void KeyToStringVector(const unsigned char* key, char (&text)[37]) {
  __m128i first, second;
  HexDigits(key, first, second);
  char digits[32];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digits), first);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digits + 16), second);
  std::memcpy(text, digits, 8);
  text[8] = '-';
  std::memcpy(text + 9, digits + 8, 4);
  text[13] = '-';
  std::memcpy(text + 14, digits + 12, 4);
  text[18] = '-';
  std::memcpy(text + 19, digits + 16, 4);
  text[23] = '-';
  std::memcpy(text + 24, digits + 20, 12);
  text[36] = '\0';
}

static bool DigitsToBytes(const __m128i first, const __m128i second, unsigned char (&bytes)[16]) {
  __m128i bad = _mm_setzero_si128();
  const __m128i v0 = HexValues(first, bad);
  const __m128i v1 = HexValues(second, bad);
  if (_mm_movemask_epi8(bad) != 0) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes),
                   _mm_packus_epi16(PairDigits(v0), PairDigits(v1)));
  return true;
}

bool KeyDigitsVector(const unsigned char* digits, unsigned char (&bytes)[16]) {
  return DigitsToBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + 16)), bytes);
}

bool KeyTextVector(const unsigned char* text, unsigned char (&bytes)[16]) {
  // The 32 digit positions gathered in general registers: byte-wise stores
  // followed by a vector load would stall on store forwarding.
  std::uint64_t w0, w3;
  std::uint32_t a, b, c, d;
  std::memcpy(&w0, text, 8);
  std::memcpy(&a, text + 9, 4);
  std::memcpy(&b, text + 14, 4);
  std::memcpy(&c, text + 19, 4);
  std::memcpy(&d, text + 24, 4);
  std::memcpy(&w3, text + 28, 8);
  const std::uint64_t w1 = a | (std::uint64_t{b} << 32);
  const std::uint64_t w2 = c | (std::uint64_t{d} << 32);
  return DigitsToBytes(_mm_set_epi64x(static_cast<long long>(w1), static_cast<long long>(w0)),
                       _mm_set_epi64x(static_cast<long long>(w3), static_cast<long long>(w2)),
                       bytes);
}

namespace {

// The sextets of 16 Base64 characters; `bad` gets a set bit in every lane
// that holds a character outside the alphabet.
inline __m128i Base64Values(__m128i c, __m128i& bad) {
  // Signed bytes: lanes 0x80-0xff are negative and fall outside every range.
  // c - first, moved by 128 so that one signed comparison tests the range.
  const auto in = [c](int first, int last) {
    const __m128i moved = _mm_add_epi8(c, _mm_set1_epi8(static_cast<char>(128 - first)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(last - first + 1 - 128)));
  };
  const __m128i upper = in('A', 'Z');
  const __m128i lower = in('a', 'z');
  const __m128i digit = in('0', '9');
  const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
  const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
  const __m128i known = _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, _mm_or_si128(plus, slash)));
  bad = _mm_or_si128(bad, _mm_andnot_si128(known, _mm_set1_epi8(-1)));
  // The value is the character plus an offset per range (wrapping bytes).
  __m128i offset = _mm_and_si128(upper, _mm_set1_epi8(-'A'));
  offset = _mm_or_si128(offset, _mm_and_si128(lower, _mm_set1_epi8(26 - 'a')));
  offset = _mm_or_si128(offset, _mm_and_si128(digit, _mm_set1_epi8(52 - '0')));
  offset = _mm_or_si128(offset, _mm_and_si128(plus, _mm_set1_epi8(62 - '+')));
  offset = _mm_or_si128(offset, _mm_and_si128(slash, _mm_set1_epi8(63 - '/')));
  return _mm_add_epi8(c, offset);
}

// Each group of four sextets (first one most significant) as one 24-bit
// value in a 32-bit lane.
inline __m128i Base64Groups(__m128i sextets) {
  const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(sextets, _mm_set1_epi16(0x00ff)), 6),
                                     _mm_srli_epi16(sextets, 8));
  return _mm_or_si128(_mm_slli_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xffff)), 12),
                      _mm_srli_epi32(pairs, 16));
}

// The key from the 24-bit groups of characters 0-15 (`g`) and 6-21 (`h`):
// h[2] holds characters 14-17 and h[3] characters 18-21, whose last four
// bits lie beyond the 128 and must be zero.
inline int Base64Combine(const std::uint32_t (&g)[4], const std::uint32_t (&h)[4],
                         unsigned char (&key)[16]) {
  if ((h[3] & 0x0f) != 0) return 0;
  const std::uint64_t high =
      (std::uint64_t{g[0]} << 40) | (std::uint64_t{g[1]} << 16) | (g[2] >> 8);
  const std::uint64_t low = (std::uint64_t{g[2] & 0xff} << 56) | (std::uint64_t{g[3]} << 32) |
                            (std::uint64_t{h[2] & 0xfff} << 20) | (h[3] >> 4);
  StoreBase64Words(high, low, key);
  return 1;
}

}  // namespace

int Base64TextVector(const unsigned char* p, unsigned char (&key)[16]) {
  // Characters 0-15, and 6-21 so that the last groups cover 14-21.
  __m128i bad = _mm_setzero_si128();
  const __m128i first = Base64Values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bad);
  const __m128i second = Base64Values(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6)), bad);
  if (_mm_movemask_epi8(bad) != 0) return -1;
  std::uint32_t g[4], h[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(g), Base64Groups(first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), Base64Groups(second));
  return Base64Combine(g, h, key);
}

namespace {

bool AskForSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
}

// Asked while the library loads. A call that comes before (from another
// unit's static initialiser, in a static link) sees false and takes the
// SSE2 path, which gives the same results.
bool hasSsse3 = AskForSsse3();

}  // namespace

bool HasSsse3() { return hasSsse3; }

void UseSsse3ForTesting(bool use) { hasSsse3 = use && AskForSsse3(); }

namespace {

// The sextets of 16 Base64 characters, looked up by nibbles; `bad` gets a
// set bit in every lane that holds a character outside the alphabet.
__attribute__((target("ssse3"))) inline __m128i Base64ValuesSsse3(__m128i c, __m128i& bad) {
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
  const __m128i clash = _mm_and_si128(_mm_shuffle_epi8(lowBits, low), _mm_shuffle_epi8(highBits, high));
  bad = _mm_or_si128(bad, _mm_cmpgt_epi8(clash, _mm_setzero_si128()));
  // The value is the character plus an offset per high nibble; '/' takes
  // the unused slot 1, so that it differs from '+'.
  const __m128i offsets = _mm_setr_epi8(0, 63 - '/', 62 - '+', 52 - '0', -'A', -'A', 26 - 'a',
                                        26 - 'a', 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i slot = _mm_add_epi8(high, _mm_cmpeq_epi8(c, _mm_set1_epi8('/')));
  return _mm_add_epi8(c, _mm_shuffle_epi8(offsets, slot));
}

// Each group of four sextets as one 24-bit value in a 32-bit lane.
__attribute__((target("ssse3"))) inline __m128i Base64GroupsSsse3(__m128i sextets) {
  const __m128i pairs = _mm_maddubs_epi16(sextets, _mm_set1_epi16(0x0140));
  return _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
}

}  // namespace

__attribute__((target("ssse3"))) void KeyToBase64Ssse3(const unsigned char* key,
                                                       char (&text)[23]) {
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

__attribute__((target("ssse3"))) void KeyToStringSsse3(const unsigned char* key,
                                                       char (&text)[37]) {
  __m128i first, second;  // digits 0-15 and 16-31
  HexDigits(key, first, second);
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

__attribute__((target("ssse3"))) int Base64TextSsse3(const unsigned char* p,
                                                     unsigned char (&key)[16]) {
  __m128i bad = _mm_setzero_si128();
  const __m128i first =
      Base64ValuesSsse3(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), bad);
  const __m128i second =
      Base64ValuesSsse3(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6)), bad);
  if (_mm_movemask_epi8(bad) != 0) return -1;
  std::uint32_t g[4], h[4];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(g), Base64GroupsSsse3(first));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), Base64GroupsSsse3(second));
  return Base64Combine(g, h, key);
}
#endif

}  // namespace internal

using internal::kBase64Value;
using internal::kFieldStart;
using internal::kHexPairs;
using internal::kHexValue;
using internal::kInvalid;

void KeyToString(const unsigned char* key, char (&text)[37]) {
#if defined(QUARN_KEYFORMS_SSE2)
  if (internal::HasSsse3()) return internal::KeyToStringSsse3(key, text);
  internal::KeyToStringVector(key, text);
#else
  internal::KeyToStringScalar(key, text);
#endif
}

bool KeyFromString(const char* text, unsigned char (&key)[16]) {
  if (strnlen(text, 36) < 36) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);

  // Common path: every field two plain hexadecimal digits (the hyphens'
  // positions are not examined).
  unsigned char bytes[16];
#if defined(QUARN_KEYFORMS_SSE2)
  const bool plain = internal::KeyTextVector(p, bytes);
#else
  unsigned char digits[32];
  internal::GatherDigits(p, digits);
  const bool plain = internal::KeyDigitsScalar(digits, bytes);
#endif
  if (plain) {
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
#if defined(QUARN_KEYFORMS_SSE2)
  if (internal::HasSsse3()) return internal::KeyToBase64Ssse3(key, text);
#endif
  internal::KeyToBase64Scalar(key, text);
}

namespace {

// A Base64 text with white space, '=' or foreign bytes among its 22
// characters: the general decoder on them, followed by the padding the form
// leaves out.
bool KeyFromUnusualBase64(const char* text, unsigned char (&key)[16]) {
  unsigned char work[17] = {};
  char padded[25];
  std::memcpy(padded, text, 22);
  padded[22] = '=';
  padded[23] = '=';
  padded[24] = '\0';
  if (internal::Base64Decode(padded, work, sizeof work) < 0) return false;
  internal::ReverseGroups(work, key);
  return true;
}

#if defined(QUARN_KEYFORMS_SSE2)
// The whole reading in one function compiled for SSSE3, so that the common
// path inlines.
__attribute__((target("ssse3"))) bool KeyFromBase64Ssse3(const char* text,
                                                         unsigned char (&key)[16]) {
  if (strnlen(text, 22) < 22) return false;
  const int plain = internal::Base64TextSsse3(reinterpret_cast<const unsigned char*>(text), key);
  if (plain >= 0) return plain == 1;
  return KeyFromUnusualBase64(text, key);
}
#endif

}  // namespace

bool KeyFromBase64(const char* text, unsigned char (&key)[16]) {
#if defined(QUARN_KEYFORMS_SSE2)
  if (internal::HasSsse3()) return KeyFromBase64Ssse3(text, key);
#endif
  if (strnlen(text, 22) < 22) return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  // Common path: 22 alphabet characters, decoded directly.
#if defined(QUARN_KEYFORMS_SSE2)
  const int plain = internal::Base64TextVector(p, key);
#else
  const int plain = internal::Base64TextScalar(p, key);
#endif
  if (plain >= 0) return plain == 1;
  return KeyFromUnusualBase64(text, key);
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
