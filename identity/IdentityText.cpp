// Identity's texts beyond the constructor: reading a text of known length in
// the lenient or the strict way, the standard UUID text in both readings, and
// the stream output. Every reading goes through the one reading of the key
// forms (ReadKeyText), on the text itself: nothing is copied or measured.
// And the exception of the readings of constants at run time.

#include <cstring>    // std::memcpy
#include <ostream>
#include <stdexcept>  // std::invalid_argument

#include "Quarn/Identities.h"
#include "identity/KeyForms.h"
#include "identity/KeyFormsCommon.h"

namespace Quarn {
namespace {

using internal::TextRead;

// Whether the reading's answer is a key as `reading` reads texts: Strict
// takes only the canonical form; Lenient whatever the text constructor would
// read from the same characters (the reading already rejects a text with a
// zero character inside).
bool Accepts(TextRead read, TextReading reading) {
  return read == TextRead::kCanonicalKey ||
         (read == TextRead::kKey && reading == TextReading::Lenient);
}

// Folds an ASCII letter to lower case; leaves every other byte.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// The standard text without what the lenient reading allows around it: a
// "urn:uuid:" prefix in any case, or a pair of braces.
std::string_view WithoutDecoration(std::string_view text) {
  static constexpr char kUrn[] = "urn:uuid:";
  constexpr std::size_t kUrnLength = sizeof kUrn - 1;
  if (text.size() >= kUrnLength) {
    std::size_t i = 0;
    while (i < kUrnLength && Lower(text[i]) == kUrn[i]) ++i;
    if (i == kUrnLength) return text.substr(kUrnLength);
  }
  if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    return text.substr(1, text.size() - 2);
  }
  return text;
}

// 32 hexadecimal digits of either case, two to a byte, high digit first.
bool ReadHexDigits(std::string_view text, unsigned char (&bytes)[16]) {
  if (text.size() != 32) return false;
  unsigned char read[16];
  unsigned bad = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    const unsigned high = internal::kHexValue.value[static_cast<unsigned char>(text[2 * i])];
    const unsigned low = internal::kHexValue.value[static_cast<unsigned char>(text[2 * i + 1])];
    bad |= high | low;
    read[i] = static_cast<unsigned char>((high << 4) | low);
  }
  if ((bad & internal::kInvalid) != 0) return false;
  std::memcpy(bytes, read, 16);
  return true;
}

}  // namespace

namespace internal {

std::optional<Identity> ParseIdentity(std::string_view text, TextReading reading) noexcept {
  unsigned char key[16];
  if (!Accepts(internal::ReadKeyText(text.data(), text.size(), key), reading)) {
    return std::nullopt;
  }
  return Identity(key);
}

}  // namespace internal

namespace internal {

int WriteIdentityForm(const Identity& id, char form, char (&text)[37]) noexcept {
  if (form == 'b') {
    char base64[23];
    id.base64(base64);
    std::memcpy(text, base64, 23);
    return 22;
  }
  if (form == 'r') {
    id.rfcString(text);
  } else {
    id.string(text);
  }
  return 36;
}

}  // namespace internal

// Identity::parse is inline; programs built when it was not call the
// library's copy, which this keeps.
#if defined(QUARN_INTERNAL_GNU)
[[maybe_unused]] __attribute__((used)) static constexpr auto kParse = &Identity::parse;
#endif

void Identity::rfcString(char (&text)[37]) const noexcept {
  unsigned char bytes[16];
  rfcBytes(bytes);
  KeyToString(bytes, text);
}

std::optional<Identity> Identity::parseRfc(std::string_view text) noexcept {
  return parseRfc(text, TextReading::Strict);
}

std::optional<Identity> Identity::parseRfc(std::string_view text, TextReading reading) noexcept {
  unsigned char bytes[16];
  if (reading == TextReading::Lenient) {
    text = WithoutDecoration(text);
    if (ReadHexDigits(text, bytes)) return fromRfcBytes(bytes);
  }
  if (text.size() != 36 ||
      internal::ReadKeyText(text.data(), 36, bytes) != TextRead::kCanonicalKey) {
    return std::nullopt;
  }
  return fromRfcBytes(bytes);
}

void internal::RejectMalformedText(const char* what) { throw std::invalid_argument(what); }

std::ostream& operator<<(std::ostream& out, const Identity& id) {
  char text[37];
  id.string(text);
  return out << static_cast<const char*>(text);
}

}  // namespace Quarn
