// Identity from arbitrary text: the null identity, or the key that the text's
// own form (hyphenated for 36 characters, Base64 for 22) reads as; every
// identity so made comes back from both of its text forms.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Quarn/Identities.h"
#include "testing/FuzzInput.h"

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
  return 0;
}
