// Not part of the interface: what Quarn/Identities.h needs to write and read
// the key text forms inline. Installed because that header includes it;
// callers never use it.
//
// Every x86-64 unit built with GCC or Clang writes the hyphenated form,
// reads the canonical texts of Identity::parse and the plain texts of
// KeyFromString inline, with the code the library's own implementation of
// the widest set the unit is compiled for runs: SSE2, AVX2, or AVX-512 with
// its byte instructions (BW, VL and VBMI), which writes and reads the Base64
// form inline too (Quarn/internal/Config.h decides which). Every other text,
// and every other unit, goes to the library, which chooses the fastest
// implementation the processor has when it loads. Both give the same
// results. -DQUARN_PORTABLE_ONLY leaves the inline forms out.
//
// A program may hold units compiled for different sets and call its wider
// units only where the processor has their instructions. The linker keeps
// one copy of each inline function per symbol, taken from any unit, so every
// inline function whose body the unit's instruction sets change has a
// symbol of its own for each combination of them (QUARN_INTERNAL_TEXT_SETS:
// "text_x86" for the baseline, "text_x86_sse3_..._avx2_..." for -march=native):
//   - the free functions (KeyToString, KeyFromString, to_string, and with
//     AVX-512 KeyToBase64) stand in the inline namespace of that name,
//     which callers never name;
//   - the members of Identity (string, parse, and with AVX-512 base64)
//     carry it as their ABI tag: a member cannot move to another namespace,
//     and the tag is the one form GCC and Clang give a member another symbol
//     with, the class and its layout unchanged.
// The library's exported functions keep their names, so nothing changes for
// programs built before, and for units without the inline forms. None of
// these functions is always_inline, as any caller may take its address
// (std::transform(..., Quarn::to_string)); the helpers they run
// (Quarn/internal/KeyTextSse2.h, KeyTextAvx2.h, KeyTextAvx512.h) are always
// inlined, nothing takes theirs, so no copy of them is ever left for the
// linker to share. Quarn/Format.h's formatter, whose symbols a program
// cannot rename, calls the library.

#ifndef QUARN_INTERNAL_KEYTEXT_H_
#define QUARN_INTERNAL_KEYTEXT_H_

#include "Quarn/internal/Config.h"
#include "Quarn/internal/KeyTextCommon.h"

#if defined(QUARN_INTERNAL_INLINE_TEXT)
#define QUARN_INTERNAL_TEXT_NAMESPACE QUARN_INTERNAL_TEXT_SETS
#define QUARN_INTERNAL_TEXT_STRING_(name) #name
#define QUARN_INTERNAL_TEXT_STRING(name) QUARN_INTERNAL_TEXT_STRING_(name)
#define QUARN_INTERNAL_TEXT_TAG \
  __attribute__((abi_tag(QUARN_INTERNAL_TEXT_STRING(QUARN_INTERNAL_TEXT_SETS))))

// The kernels the unit inlines, as inline_text: each set's header has
// WriteHyphenated and ReadDigits; AVX-512's ReadCanonical (of both forms)
// and WriteBase64 too.
#if defined(QUARN_INTERNAL_INLINE_TEXT_AVX512)
#include "Quarn/internal/KeyTextAvx512.h"
namespace Quarn {
namespace internal {
namespace inline_text = avx512_text;
}  // namespace internal
}  // namespace Quarn
#elif defined(QUARN_INTERNAL_INLINE_TEXT_AVX2)
#include "Quarn/internal/KeyTextAvx2.h"
namespace Quarn {
namespace internal {
namespace inline_text = avx2_text;
}  // namespace internal
}  // namespace Quarn
#else
#include "Quarn/internal/KeyTextSse2.h"
namespace Quarn {
namespace internal {
namespace inline_text = sse2_text;
}  // namespace internal
}  // namespace Quarn
#endif
#endif  // QUARN_INTERNAL_INLINE_TEXT

#endif  // QUARN_INTERNAL_KEYTEXT_H_
