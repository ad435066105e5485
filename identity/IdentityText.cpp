// Identity's texts beyond the constructor: reading a text of known length in
// the lenient or the strict way, the standard UUID text, and the stream
// output.

#include <cstring>  // std::memcpy, std::memchr
#include <ostream>

#include "Quarn/Identities.h"

namespace Quarn {
namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '+' || c == '/';
}

// 36 characters: 32 hexadecimal digits with hyphens at 8, 13, 18 and 23.
bool IsCanonicalHyphenated(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !IsHexDigit(text[i])) return false;
  }
  return true;
}

// 22 characters of the Base64 alphabet, the last one of A, Q, g, w.
bool IsCanonicalBase64(std::string_view text) {
  if (text.size() != 22) return false;
  for (char c : text) {
    if (!IsBase64Character(c)) return false;
  }
  const char last = text[21];
  return last == 'A' || last == 'Q' || last == 'g' || last == 'w';
}

// The key that KeyFromBase64 (22 characters) or KeyFromString (36) reads
// from `text`, copied with a terminator so that neither reads outside it.
// False for any other length, a zero character inside, or a rejection.
bool ReadKey(std::string_view text, unsigned char (&key)[16]) {
  if (text.size() != 22 && text.size() != 36) return false;
  if (std::memchr(text.data(), '\0', text.size()) != nullptr) return false;
  char copy[37];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return text.size() == 22 ? KeyFromBase64(copy, key) : KeyFromString(copy, key);
}

}  // namespace

std::optional<Identity> Identity::parse(std::string_view text, TextReading reading) noexcept {
  if (reading == TextReading::Strict && !IsCanonicalBase64(text) &&
      !IsCanonicalHyphenated(text)) {
    return std::nullopt;
  }
  unsigned char key[16];
  if (!ReadKey(text, key)) return std::nullopt;
  return Identity(key);
}

void Identity::rfcString(char (&text)[37]) const noexcept {
  unsigned char bytes[16];
  rfcBytes(bytes);
  KeyToString(bytes, text);
}

std::optional<Identity> Identity::parseRfc(std::string_view text) noexcept {
  unsigned char bytes[16];
  if (!IsCanonicalHyphenated(text) || !ReadKey(text, bytes)) return std::nullopt;
  return fromRfcBytes(bytes);
}

std::ostream& operator<<(std::ostream& out, const Identity& id) {
  char text[37];
  id.string(text);
  return out << static_cast<const char*>(text);
}

}  // namespace Quarn
