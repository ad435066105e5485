// Identity from arbitrary text: the null identity, or the key that the text's
// own form (hyphenated for 36 characters, Base64 for 22) reads as; every
// identity so made comes back from both of its text forms and the standard
// text. Identity::parse of the raw bytes (no terminator, in a block of their
// exact size) agrees with the constructor, and Strict with Lenient; the
// lenient reading of the standard text agrees with a model of its forms, and
// the readings of constants with the strict readings.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Quarn/Identities.h"
#include "fuzz/FuzzInput.h"

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lenient standard text, from its definition: a "urn:uuid:" prefix in
// any case or a pair of braces, around 32 hexadecimal digits, bare or with
// hyphens after the 8th, 12th, 16th and 20th. The 16 bytes of the digits.
bool LenientRfcModel(std::string_view text, unsigned char (&bytes)[16]) {
  const std::string_view prefix = "urn:uuid:";
  bool urn = text.size() >= prefix.size();
  for (std::size_t i = 0; urn && i < prefix.size(); ++i) {
    const char c = text[i];
    urn = (c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) == prefix[i];
  }
  if (urn) {
    text.remove_prefix(prefix.size());
  } else if (text.size() >= 2 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, text.size() - 2);
  }
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = text.size() == 36 && (i == 8 || i == 13 || i == 18 || i == 23);
    if (hyphen) {
      if (text[i] != '-') return false;
    } else {
      digits += text[i];
    }
  }
  if (digits.size() != 32 || (text.size() != 32 && text.size() != 36)) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = HexDigit(digits[2 * i]), low = HexDigit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<unsigned char>(high * 16 + low);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t length = 0;
  const std::unique_ptr<char[]> text = quarn_fuzz::TextOf(data, size, length);

  const Quarn::Identity identity(text.get());
  unsigned char expected[16] = {};
  bool read = false;
  if (length == 36) read = Quarn::KeyFromString(text.get(), expected);
  if (length == 22) read = Quarn::KeyFromBase64(text.get(), expected);
  if (!read) std::memset(expected, 0, sizeof expected);
  unsigned char key[16];
  identity.key(key);
  QUARN_FUZZ_CHECK(std::memcmp(key, expected, 16) == 0);
  QUARN_FUZZ_CHECK(identity.isNull() == (std::memcmp(key, Quarn::NullKey, 16) == 0));

  char hyphenated[37];
  identity.string(hyphenated);
  QUARN_FUZZ_CHECK(Quarn::Identity(hyphenated) == identity);
  char base64[23];
  identity.base64(base64);
  QUARN_FUZZ_CHECK(Quarn::Identity(base64) == identity);
  char rfc[37];
  identity.rfcString(rfc);
  QUARN_FUZZ_CHECK(Quarn::Identity::parseRfc(rfc) == identity);

  const std::unique_ptr<char[]> raw(new char[size + 1]);
  char* const bytes = raw.get() + 1;  // the bytes end at the block's end
  if (size > 0) std::memcpy(bytes, data, size);
  const std::string_view view(bytes, size);
  const std::optional<Quarn::Identity> lenient = Quarn::Identity::parse(view);
  const bool sameText = length == size;  // no zero byte among the input
  if (lenient) QUARN_FUZZ_CHECK(sameText && read && *lenient == identity);
  if (sameText && read) QUARN_FUZZ_CHECK(lenient == identity);
  const std::optional<Quarn::Identity> strict =
      Quarn::Identity::parse(view, Quarn::TextReading::Strict);
  if (strict) QUARN_FUZZ_CHECK(strict == lenient);
  const std::optional<Quarn::Identity> standard = Quarn::Identity::parseRfc(view);
  if (standard) QUARN_FUZZ_CHECK(size == 36 && sameText);
  QUARN_FUZZ_CHECK(Quarn::Identity::parseRfc(view, Quarn::TextReading::Strict) == standard);

  // The lenient standard text against a model of its forms.
  unsigned char rfcBytes[16];
  const bool modelled = LenientRfcModel(view, rfcBytes);
  const std::optional<Quarn::Identity> lenientRfc =
      Quarn::Identity::parseRfc(view, Quarn::TextReading::Lenient);
  QUARN_FUZZ_CHECK(lenientRfc.has_value() == modelled);
  if (modelled) QUARN_FUZZ_CHECK(*lenientRfc == Quarn::Identity::fromRfcBytes(rfcBytes));
  if (standard) QUARN_FUZZ_CHECK(lenientRfc == standard);

  // The readings of constants take exactly what the strict ones take.
  std::optional<Quarn::Identity> constant, rfcConstant;
  try {
    constant = Quarn::Identity::fromText(view);
  } catch (const std::invalid_argument&) {
  }
  QUARN_FUZZ_CHECK(constant == strict);
  try {
    rfcConstant = Quarn::Identity::fromRfcText(view);
  } catch (const std::invalid_argument&) {
  }
  QUARN_FUZZ_CHECK(rfcConstant == standard);
  return 0;
}
