// The key text forms with AVX-512's byte instructions (BW, VBMI, on 256-bit
// registers with VL), for processors that have them: every function here is
// compiled for them and runs only where CpuHasAvx512Vbmi() (its row says so).
// The writings and the direct readings are the ones a unit compiled for such
// a processor inlines (Quarn/internal/KeyTextAvx512.h); here they stand
// behind the table, with the general readings around them.

#include "identity/KeyFormRow.h"

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)

#include "Quarn/internal/KeyTextAvx512.h"
#include "platform/Cpu.h"

namespace Quarn {
namespace internal {
namespace avx512 {
namespace {

// Both forms by byte permutations: the code a unit compiled for AVX-512
// inlines.
struct Operations {
  QUARN_INTERNAL_AVX512_TEXT static void WriteHyphenated(const unsigned char* key,
                                                         char (&text)[37]) noexcept {
    avx512_text::WriteHyphenated(key, text);
  }
  QUARN_INTERNAL_AVX512_TEXT static void WriteBase64(const unsigned char* key,
                                                     char (&text)[23]) noexcept {
    avx512_text::WriteBase64(key, text);
  }
  QUARN_INTERNAL_AVX512_TEXT static PlainReading PlainHyphenated(
      const unsigned char* text, unsigned char (&key)[16]) noexcept {
    bool hyphens;
    return avx512_text::ReadHyphenated(reinterpret_cast<const char*>(text), key, hyphens)
               ? PlainReading::kKey
               : PlainReading::kUnusual;
  }
  QUARN_INTERNAL_AVX512_TEXT static PlainReading PlainBase64(const unsigned char* text,
                                                             unsigned char (&key)[16]) noexcept {
    bool alphabet;
    if (avx512_text::ReadBase64(reinterpret_cast<const char*>(text), key, alphabet)) {
      return PlainReading::kKey;
    }
    return alphabet ? PlainReading::kRejected : PlainReading::kUnusual;
  }
};

}  // namespace
}  // namespace avx512

// Where the processor has AVX-512 with BW, VL and VBMI.
QUARN_KEY_FORM_ROW(kAvx512Row, "avx512", CpuHasAvx512Vbmi, avx512::Operations,
                   QUARN_INTERNAL_AVX512_TEXT);
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_X86_TARGETS
