// Identity from arbitrary text: the null identity, or the key that the text's
// own form (hyphenated for 36 characters, Base64 for 22) reads as; every
// identity so made comes back from both of its text forms and the standard
// text. Identity::parse of the raw bytes (no terminator, in a block of their
// exact size) agrees with the constructor, and Strict with Lenient.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "Quarn/Identities.h"
#include "fuzz/FuzzInput.h"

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
  return 0;
}
