// KeyFromBase64 against a plain transcription of the decoding: the first 22
// characters followed by "==", decoded group by group into a zeroed work
// area of 17 bytes, the result reordered four bytes at a time. Texts shorter
// than 22 characters are rejected with the key untouched (and not read past
// their terminator: the text is an exactly sized heap copy). Every key
// accepted encodes and decodes back to itself.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "Quarn/Identities.h"
#include "testing/FuzzInput.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetIndex(char c) {
  if (c == '\0') return -1;
  const char* at = std::strchr(kAlphabet, c);
  return at == nullptr ? -1 : static_cast<int>(at - kAlphabet);
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The decoding as its steps read: state s counts the characters taken in the
// current group, n the whole bytes produced. Returns n, or -1.
int Decode(const char* text, unsigned char* out, int capacity) {
  int s = 0, n = 0;
  const char* p = text;
  if (*p == '\0') return 0;
  for (; *p != '\0'; ++p) {
    const char c = *p;
    if (IsSpace(c)) continue;
    if (c == '=') break;
    const int v = AlphabetIndex(c);
    if (v < 0) return -1;
    switch (s) {
      case 0:
        if (!(n < capacity)) return -1;
        out[n] = static_cast<unsigned char>(v << 2);
        s = 1;
        break;
      case 1:
        if (!(n + 1 < capacity)) return -1;
        out[n] = static_cast<unsigned char>(out[n] | (v >> 4));
        out[n + 1] = static_cast<unsigned char>((v & 0x0f) << 4);
        ++n;
        s = 2;
        break;
      case 2:
        if (!(n + 1 < capacity)) return -1;
        out[n] = static_cast<unsigned char>(out[n] | (v >> 2));
        out[n + 1] = static_cast<unsigned char>((v & 0x03) << 6);
        ++n;
        s = 3;
        break;
      default:
        if (!(n < capacity)) return -1;
        out[n] = static_cast<unsigned char>(out[n] | v);
        ++n;
        s = 0;
        break;
    }
  }
  if (*p == '\0') return s == 0 ? n : -1;
  // *p is the first '='.
  ++p;
  if (s == 0 || s == 1) return -1;
  if (s == 2) {
    while (*p != '\0' && IsSpace(*p)) ++p;
    if (*p != '=') return -1;
    ++p;
  }
  for (; *p != '\0'; ++p) {
    if (!IsSpace(*p)) return -1;
  }
  if (out[n] != 0) return -1;
  return n;
}

bool TranscribedKeyFromBase64(const char* text, unsigned char (&key)[16]) {
  char work[25];
  std::memcpy(work, text, 22);
  std::memcpy(work + 22, "==", 3);
  unsigned char bytes[17] = {};
  if (Decode(work, bytes, 17) < 0) return false;
  for (int i = 0; i < 16; ++i) key[i] = bytes[(i / 4) * 4 + 3 - i % 4];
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
  const bool expected = length >= 22 && TranscribedKeyFromBase64(text.get(), model);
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
