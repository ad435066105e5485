// KeyFromString against the literal reading: each of the 16 fields converted
// by sscanf("%2hx") at its position, stopping at the first field that
// converts nothing. On texts of 36 characters or more both must give the same
// result and write the same bytes; a shorter text is rejected with the key
// untouched. The text is an exactly sized heap copy, so reading past its
// terminator is an error the address sanitizer reports.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Quarn/Identities.h"
#include "fuzz/FuzzInput.h"

namespace {

constexpr int kFieldStart[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

bool LiteralKeyFromString(const char* text, unsigned char (&key)[16]) {
  for (int i = 0; i < 16; ++i) {
    unsigned short value = 0;
    if (std::sscanf(text + kFieldStart[i], "%2hx", &value) != 1) return false;
    key[i] = static_cast<unsigned char>(value & 0xff);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t length = 0;
  const std::unique_ptr<char[]> text = quarn_fuzz::TextOf(data, size, length);

  // Both start from the same key, which is not null, so that untouched bytes
  // show.
  unsigned char fill = length == 0 ? 0x5a : static_cast<unsigned char>(data[0] ^ 0xa5);
  unsigned char library[16], literal[16];
  std::memset(library, fill, sizeof library);
  std::memset(literal, fill, sizeof literal);

  const bool accepted = Quarn::KeyFromString(text.get(), library);
  if (length < 36) {
    QUARN_FUZZ_CHECK(!accepted);
    QUARN_FUZZ_CHECK(std::memcmp(library, literal, 16) == 0);
    return 0;
  }
  const bool expected = LiteralKeyFromString(text.get(), literal);
  QUARN_FUZZ_CHECK(accepted == expected);
  QUARN_FUZZ_CHECK(std::memcmp(library, literal, 16) == 0);
  if (accepted) {
    // The hyphenated form of what was read reads back to the same key.
    char again[37];
    Quarn::KeyToString(library, again);
    unsigned char back[16];
    QUARN_FUZZ_CHECK(Quarn::KeyFromString(again, back));
    QUARN_FUZZ_CHECK(std::memcmp(back, library, 16) == 0);
  }
  return 0;
}
