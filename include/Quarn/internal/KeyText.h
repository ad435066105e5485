// Not part of the interface: what Quarn/Identities.h needs to write and read
// the key text forms inline, and the characters the library's own
// implementations share with it. Installed because that header includes it;
// callers never use it.
//
// A unit compiled for a processor with AVX-512's byte instructions (BW, VL
// and VBMI, as -march=native gives on such a processor) writes both forms
// and reads the canonical texts of Identity::parse inline, with the code the
// library's own AVX-512 implementation runs (Quarn/internal/Config.h decides
// QUARN_INTERNAL_INLINE_TEXT). Every other unit calls the library, which
// chooses the fastest implementation the processor has when it loads. Both
// give the same results. -DQUARN_PORTABLE_ONLY leaves the inline forms out.
//
// A program may hold units of both kinds and call its AVX-512 units only
// where the processor has the instructions. The linker keeps one copy of
// each inline function per symbol, taken from any unit, so every inline
// function whose body the unit's instruction set changes has, in such a
// unit, a symbol of its own:
//   - the free functions (KeyToString, KeyToBase64, to_string) stand in the
//     inline namespace QUARN_INTERNAL_TEXT_NAMESPACE, which callers never
//     name;
//   - the members of Identity (string, base64, parse) carry the ABI tag
//     QUARN_INTERNAL_TEXT_TAG: a member cannot move to another namespace,
//     and the tag is the one form GCC and Clang give a member another symbol
//     with, the class and its layout unchanged.
// A plain unit's symbols are the library's own, so nothing changes for
// programs built before. None of these functions is always_inline, as any
// caller may take its address (std::transform(..., Quarn::to_string)); the
// helpers they run (Quarn/internal/KeyTextAvx512.h) are always inlined,
// nothing takes theirs, so no copy of them is ever left for the linker to
// share. Quarn/Format.h's formatter, whose symbols a program cannot rename,
// calls the library.

#ifndef QUARN_INTERNAL_KEYTEXT_H_
#define QUARN_INTERNAL_KEYTEXT_H_

#include "Quarn/internal/Config.h"

namespace Quarn {
namespace internal {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value the lookup tables give a character outside their alphabet.
inline constexpr unsigned char kInvalid = 0x80;

}  // namespace internal
}  // namespace Quarn

#if defined(QUARN_INTERNAL_INLINE_TEXT_AVX512)
#include "Quarn/internal/KeyTextAvx512.h"  // the inline writings and readings
#define QUARN_INTERNAL_TEXT_NAMESPACE avx512_inline
#define QUARN_INTERNAL_TEXT_TAG __attribute__((abi_tag("avx512_inline")))
namespace Quarn {
namespace internal {
namespace inline_text = avx512_text;
}  // namespace internal
}  // namespace Quarn
#endif

#endif  // QUARN_INTERNAL_KEYTEXT_H_
