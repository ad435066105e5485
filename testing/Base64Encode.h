// Standard Base64 encoding (RFC 4648 section 4), the reference the key
// forms' Base64 writing is checked against.

#ifndef QUARN_TESTING_BASE64ENCODE_H_
#define QUARN_TESTING_BASE64ENCODE_H_

#include <cstddef>

namespace quarn_test {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard Base64 of `count` bytes into `out`, which holds `capacity`
// characters; writes a terminator. Returns the number of characters written
// without the terminator, or -1 when they do not fit.
inline int Base64Encode(const unsigned char* in, std::size_t count, char* out,
                        std::size_t capacity) {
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

}  // namespace quarn_test

#endif  // QUARN_TESTING_BASE64ENCODE_H_
