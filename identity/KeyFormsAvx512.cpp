// The key text forms with AVX-512's byte instructions (BW, VBMI, on 256-bit
// registers with VL), for processors that have them: every function here is
// compiled for them and runs only where CpuHasAvx512Vbmi() (its row in the
// dispatch table says so). The writings and the direct readings are the ones
// a unit compiled for such a processor inlines (Quarn/internal/KeyTextAvx512.h);
// here they stand behind the table, with the general readings around them.

#include "identity/KeyForms.h"

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)

#include "Quarn/internal/KeyTextAvx512.h"

namespace Quarn {
namespace internal {
namespace avx512 {
namespace {

// The direct readings, inlined into the functions below.
QUARN_INTERNAL_AVX512_TEXT inline PlainReading PlainHyphenated(const unsigned char* text,
                                                               unsigned char (&key)[16],
                                                               bool& hyphens) {
  return avx512_text::ReadHyphenated(reinterpret_cast<const char*>(text), key, hyphens)
             ? PlainReading::kKey
             : PlainReading::kUnusual;
}

QUARN_INTERNAL_AVX512_TEXT inline PlainReading PlainBase64(const unsigned char* text,
                                                           unsigned char (&key)[16]) {
  bool alphabet;
  if (avx512_text::ReadBase64(reinterpret_cast<const char*>(text), key, alphabet)) {
    return PlainReading::kKey;
  }
  return alphabet ? PlainReading::kRejected : PlainReading::kUnusual;
}

}  // namespace

QUARN_INTERNAL_AVX512_TEXT void WriteHyphenated(const unsigned char* key,
                                                char (&text)[37]) noexcept {
  avx512_text::WriteHyphenated(key, text);
}

QUARN_INTERNAL_AVX512_TEXT void WriteBase64(const unsigned char* key, char (&text)[23]) noexcept {
  avx512_text::WriteBase64(key, text);
}

QUARN_INTERNAL_AVX512_TEXT PlainReading ReadPlainHyphenated(const unsigned char* text,
                                                            unsigned char (&key)[16]) noexcept {
  bool hyphens;
  return PlainHyphenated(text, key, hyphens);
}

QUARN_INTERNAL_AVX512_TEXT PlainReading ReadPlainBase64(const unsigned char* text,
                                                        unsigned char (&key)[16]) noexcept {
  return PlainBase64(text, key);
}

// The whole readings compiled for AVX-512, so that the direct ones inline.
QUARN_INTERNAL_AVX512_TEXT TextRead ReadHyphenated(const char* text, std::size_t length,
                                                   unsigned char (&key)[16]) noexcept {
  if (!HoldsForm(text, length, 36)) return TextRead::kRejected;
  bool hyphens;
  if (PlainHyphenated(Bytes(text), key, hyphens) == PlainReading::kKey) {
    // The hyphens tested in the same registers.
    return length == 36 && hyphens ? TextRead::kCanonicalKey : TextRead::kKey;
  }
  return FinishHyphenated(PlainReading::kUnusual, text, length, key);
}

QUARN_INTERNAL_AVX512_TEXT bool ReadTerminatedHyphenated(const char* text,
                                                         unsigned char (&key)[16]) noexcept {
  return ReadHyphenated(text, kToTerminator, key) != TextRead::kRejected;
}

QUARN_INTERNAL_AVX512_TEXT TextRead ReadBase64(const char* text, std::size_t length,
                                               unsigned char (&key)[16]) noexcept {
  if (!HoldsForm(text, length, 22)) return TextRead::kRejected;
  return FinishBase64(PlainBase64(Bytes(text), key), text, length, key);
}

QUARN_INTERNAL_AVX512_TEXT bool ReadTerminatedBase64(const char* text,
                                                     unsigned char (&key)[16]) noexcept {
  return ReadBase64(text, kToTerminator, key) != TextRead::kRejected;
}

}  // namespace avx512
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_X86_TARGETS
