// Not part of the interface: what Quarn/Identities.h needs to write and read
// the key text forms inline, and the characters the library's own
// implementations share with it. Installed because that header includes it;
// callers never use it.
//
// A unit compiled for a processor with AVX-512's byte instructions (BW, VL
// and VBMI, as -march=native gives on such a processor) writes both forms
// and reads the canonical texts of Identity::parse inline, with the code the
// library's own AVX-512 implementation runs; QUARN_INLINE_KEY_TEXT says so.
// Every other unit calls the library, which chooses the fastest
// implementation the processor has when it loads. Both give the same
// results. -DQUARN_PORTABLE_ONLY leaves the inline forms out too.

#ifndef QUARN_INTERNAL_KEYTEXT_H_
#define QUARN_INTERNAL_KEYTEXT_H_

namespace Quarn {
namespace internal {

inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kHexDigits[] = "0123456789abcdef";

// The value the lookup tables give a character outside their alphabet.
inline constexpr unsigned char kInvalid = 0x80;

}  // namespace internal
}  // namespace Quarn

#if !defined(QUARN_PORTABLE_ONLY) && (defined(__GNUC__) || defined(__clang__)) && \
    defined(__x86_64__) && defined(__AVX512BW__) && defined(__AVX512VL__) &&     \
    defined(__AVX512VBMI__)
#define QUARN_INLINE_KEY_TEXT 1
#include "Quarn/internal/KeyTextAvx512.h"  // the inline writings and readings
// Functions whose bodies run that code in such a unit are always inlined
// there, so that no copy of them compiled for AVX-512 is left for the linker
// to choose for units compiled without it.
#define QUARN_INTERNAL_KEY_TEXT_INLINE __attribute__((always_inline)) inline
#else
#define QUARN_INTERNAL_KEY_TEXT_INLINE inline
#endif

#endif  // QUARN_INTERNAL_KEYTEXT_H_
