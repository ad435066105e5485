// The dispatch table of the key text forms: one row per implementation this
// build holds. Its own file, so that the benchmark links the rows beside the
// library and measures each one.

#include "identity/KeyForms.h"
#include "platform/Cpu.h"

namespace Quarn {
namespace internal {
namespace {

bool Always() { return true; }

}  // namespace

// The rows, slowest first. Where an instruction set has no faster way for an
// operation, its row names another row's function, marked "(reused)".
const KeyFormImplementation kKeyFormImplementations[] = {
    // name, runs where,
    //   {write hyphenated, read hyphenated and its terminated reading,
    //    write Base64, read Base64 and its terminated reading},
    //   {direct reading of the hyphenated form, of the Base64 form}
    {"portable", Always,
     {portable::WriteHyphenated, portable::ReadHyphenated, portable::ReadTerminatedHyphenated,
      portable::WriteBase64, portable::ReadBase64, portable::ReadTerminatedBase64},
     {portable::ReadPlainHyphenated, portable::ReadPlainBase64}},
#if defined(QUARN_INTERNAL_HAVE_SSE2)
    {"sse2", Always,
     {sse2::WriteHyphenated, sse2::ReadHyphenated, sse2::ReadTerminatedHyphenated,
      portable::WriteBase64 /* (reused) */, sse2::ReadBase64, sse2::ReadTerminatedBase64},
     {sse2::ReadPlainHyphenated, sse2::ReadPlainBase64}},
#endif
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
    {"ssse3", CpuHasSsse3,
     {ssse3::WriteHyphenated, sse2::ReadHyphenated /* (reused) */,
      sse2::ReadTerminatedHyphenated /* (reused) */, ssse3::WriteBase64, ssse3::ReadBase64,
      ssse3::ReadTerminatedBase64},
     {sse2::ReadPlainHyphenated /* (reused) */, ssse3::ReadPlainBase64}},
#endif
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
    {"avx2", CpuHasAvx2,
     {avx2::WriteHyphenated, avx2::ReadHyphenated, avx2::ReadTerminatedHyphenated,
      ssse3::WriteBase64 /* (reused) */, ssse3::ReadBase64 /* (reused) */,
      ssse3::ReadTerminatedBase64 /* (reused) */},
     {avx2::ReadPlainHyphenated, ssse3::ReadPlainBase64 /* (reused) */}},
#endif
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
    {"avx512", CpuHasAvx512Vbmi,
     {avx512::WriteHyphenated, avx512::ReadHyphenated, avx512::ReadTerminatedHyphenated,
      avx512::WriteBase64, avx512::ReadBase64, avx512::ReadTerminatedBase64},
     {avx512::ReadPlainHyphenated, avx512::ReadPlainBase64}},
#endif
#if defined(QUARN_INTERNAL_HAVE_NEON)
    {"neon", Always,
     {neon::WriteHyphenated, neon::ReadHyphenated, neon::ReadTerminatedHyphenated,
      neon::WriteBase64, neon::ReadBase64, neon::ReadTerminatedBase64},
     {neon::ReadPlainHyphenated, neon::ReadPlainBase64}},
#endif
};
const std::size_t kKeyFormImplementationCount =
    sizeof kKeyFormImplementations / sizeof kKeyFormImplementations[0];

}  // namespace internal
}  // namespace Quarn
