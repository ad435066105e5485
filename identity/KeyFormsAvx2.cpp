// The hyphenated form with AVX2, for processors that have it: every function
// here is compiled for AVX2 and runs only where CpuHasAvx2() (its row says
// so). The kernels are the ones a unit compiled for AVX2 inlines
// (Quarn/internal/KeyTextAvx2.h); here they stand behind the table, with the
// general readings around them.

#include "identity/KeyFormRow.h"
#include "identity/KeyFormsSse2.h"  // the SSSE3 operations

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)

#include "Quarn/internal/KeyTextAvx2.h"
#include "platform/Cpu.h"

namespace Quarn {
namespace internal {
namespace avx2 {

// AVX2 writes and reads the hyphenated form; the Base64 form as SSSE3 does.
struct Operations : ssse3::Operations {
  QUARN_TARGET_AVX2 static void WriteHyphenated(const unsigned char* key,
                                                char (&text)[37]) noexcept {
    avx2_text::WriteHyphenated(key, text);
  }
  QUARN_TARGET_AVX2 static PlainReading PlainHyphenated(const unsigned char* text,
                                                        unsigned char (&key)[16]) noexcept {
    return avx2_text::ReadDigits(reinterpret_cast<const char*>(text), key)
               ? PlainReading::kKey
               : PlainReading::kUnusual;
  }
};

}  // namespace avx2

// Where the processor has AVX2.
QUARN_KEY_FORM_ROW(kAvx2Row, "avx2", CpuHasAvx2, avx2::Operations, QUARN_TARGET_AVX2);
}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_HAVE_X86_TARGETS
