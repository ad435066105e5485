// KeyFromBase64 against a model written from what the Base64 form means,
// not from the library's decoding: the first 22 characters with white space
// dropped are taken as standard Base64 with the "==" the form leaves out,
// decoded bit by bit, and each group of four bytes is reversed. Texts shorter
// than 22 characters are rejected with the key untouched (and not read past
// their terminator: the text is an exactly sized heap copy). Every key
// accepted encodes and decodes back to itself.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Quarn/Identities.h"
#include "fuzz/FuzzInput.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Standard Base64 of the significant characters (those that are not white
// space) among the first 22: each must be in the alphabet, and with "=="
// appended they must make whole groups of four, so their count leaves two
// over when divided by four. Their 6-bit values laid end to end give whole
// bytes and four bits left over, which must be zero; bytes that no
// character gives are zero. The key is the 16 bytes with each group of four
// reversed.
bool ModelKeyFromBase64(const char* text, std::size_t length, unsigned char (&key)[16]) {
  if (length < 22) return false;
  std::string significant;
  for (std::size_t i = 0; i < 22; ++i) {
    if (IsSpace(text[i])) continue;
    if (std::strchr(kAlphabet, text[i]) == nullptr) return false;  // '=' among them
    significant += text[i];
  }
  if (significant.size() % 4 != 2) return false;

  const std::size_t bits = 6 * significant.size();
  const std::size_t wholeBits = bits / 8 * 8;
  unsigned char bytes[16] = {};
  std::size_t at = 0;
  for (const char c : significant) {
    const int value = static_cast<int>(std::strchr(kAlphabet, c) - kAlphabet);
    for (int bit = 5; bit >= 0; --bit, ++at) {
      if (((value >> bit) & 1) == 0) continue;
      if (at >= wholeBits) return false;  // a leftover bit set
      bytes[at / 8] = static_cast<unsigned char>(bytes[at / 8] | (0x80 >> (at % 8)));
    }
  }
  for (int group = 0; group < 4; ++group) {
    for (int i = 0; i < 4; ++i) key[4 * group + i] = bytes[4 * group + 3 - i];
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t length = 0;
  const std::unique_ptr<char[]> text = quarn_fuzz::TextOf(data, size, length);

  unsigned char library[16], model[16];
  std::memset(library, 0xc3, sizeof library);
  std::memset(model, 0xc3, sizeof model);
  const bool accepted = Quarn::KeyFromBase64(text.get(), library);
  const bool expected = ModelKeyFromBase64(text.get(), length, model);
  QUARN_FUZZ_CHECK(accepted == expected);
  QUARN_FUZZ_CHECK(std::memcmp(library, model, 16) == 0);
  if (!accepted) return 0;

  char encoded[23];
  Quarn::KeyToBase64(library, encoded);
  QUARN_FUZZ_CHECK(std::strlen(encoded) == 22);
  unsigned char back[16];
  QUARN_FUZZ_CHECK(Quarn::KeyFromBase64(encoded, back));
  QUARN_FUZZ_CHECK(std::memcmp(back, library, 16) == 0);
  // Without white space the text is the key's own form.
  bool plain = true;
  for (std::size_t i = 0; i < 22; ++i) plain = plain && !IsSpace(text[i]);
  if (plain) QUARN_FUZZ_CHECK(std::memcmp(encoded, text.get(), 22) == 0);
  return 0;
}
