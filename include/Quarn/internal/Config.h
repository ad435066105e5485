// Not part of the interface: every feature test of the library, each decided
// once here, for the installed headers and for the library's own code
// (platform/Config.h builds on it). Everything else tests these macros, never
// compiler, processor or library names.
//
// The QUARN_INTERNAL_ macros are this header's alone: defining one before it
// is an error, so that no program builds with a decision of its own that the
// library was not built with. The one setting a program or a build may give
// is QUARN_PORTABLE_ONLY, which leaves every instruction-set path out.

#ifndef QUARN_INTERNAL_CONFIG_H_
#define QUARN_INTERNAL_CONFIG_H_

#if defined(QUARN_INTERNAL_GNU) || defined(QUARN_INTERNAL_X86) ||                 \
    defined(QUARN_INTERNAL_X86_64) || defined(QUARN_INTERNAL_AARCH64) ||          \
    defined(QUARN_INTERNAL_HAVE_SSE2) || defined(QUARN_INTERNAL_HAVE_X86_TARGETS) || \
    defined(QUARN_INTERNAL_HAVE_NEON) || defined(QUARN_INTERNAL_INLINE_TEXT) ||       \
    defined(QUARN_INTERNAL_INLINE_TEXT_AVX512) ||                                  \
    defined(QUARN_INTERNAL_LITTLE_ENDIAN) || defined(QUARN_INTERNAL_BIG_ENDIAN) ||  \
    defined(QUARN_INTERNAL_HAVE_THREE_WAY) || defined(QUARN_INTERNAL_HAVE_FMT) ||   \
    defined(QUARN_INTERNAL_HAVE_STD_FORMAT) ||                                     \
    defined(QUARN_INTERNAL_HAVE_IS_CONSTANT_EVALUATED) ||                           \
    defined(QUARN_INTERNAL_HAVE_CONSTEVAL) || defined(QUARN_INTERNAL_HAVE_INT128)
#error "QUARN_INTERNAL_ macros are decided by Quarn/internal/Config.h and cannot be set directly"
#endif

#if defined(__has_include)
#if __has_include(<version>)
#include <version>  // the standard library's feature-test macros
#endif
#endif

// The compiler.
// QUARN_INTERNAL_GNU: GCC or Clang (MinGW too), with GNU attributes and
// builtins: __attribute__((target)), abi_tag, __builtin_cpu_supports.
#if defined(__GNUC__) || defined(__clang__)
#define QUARN_INTERNAL_GNU 1
#endif

// The processor.
// QUARN_INTERNAL_X86: 32- or 64-bit x86; QUARN_INTERNAL_X86_64: 64-bit.
// QUARN_INTERNAL_AARCH64: 64-bit ARM.
#if defined(__x86_64__) || defined(_M_X64)
#define QUARN_INTERNAL_X86_64 1
#endif
#if defined(QUARN_INTERNAL_X86_64) || defined(__i386__) || defined(_M_IX86)
#define QUARN_INTERNAL_X86 1
#endif
#if defined(__aarch64__) || defined(_M_ARM64)
#define QUARN_INTERNAL_AARCH64 1
#endif

// The instruction sets.
// QUARN_INTERNAL_HAVE_SSE2: SSE2 may be used anywhere (every x86-64 build).
// QUARN_INTERNAL_HAVE_X86_TARGETS: functions may be compiled for SSSE3, AVX2
// and AVX-512 beside the unit's own set, to be called after the processor
// was asked (platform/Cpu.h); 64-bit GCC and Clang only.
// QUARN_INTERNAL_HAVE_NEON: 64-bit ARM's Advanced SIMD may be used anywhere.
#if !defined(QUARN_PORTABLE_ONLY)
#if defined(__SSE2__) || defined(_M_X64)
#define QUARN_INTERNAL_HAVE_SSE2 1
#endif
#if defined(QUARN_INTERNAL_HAVE_SSE2) && defined(QUARN_INTERNAL_GNU) && \
    defined(QUARN_INTERNAL_X86_64)
#define QUARN_INTERNAL_HAVE_X86_TARGETS 1
#endif
#if defined(QUARN_INTERNAL_AARCH64) && defined(__ARM_NEON)
#define QUARN_INTERNAL_HAVE_NEON 1
#endif
#endif  // !QUARN_PORTABLE_ONLY

// QUARN_INTERNAL_INLINE_TEXT_AVX512: the unit itself is compiled for AVX-512
// with its byte instructions (BW, VL and VBMI, as -march=native gives on
// such a processor), so Quarn/Identities.h writes and reads the key text
// forms inline (Quarn/internal/KeyText.h). QUARN_INTERNAL_INLINE_TEXT: the
// unit inlines them for some instruction set.
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS) && defined(__AVX512BW__) && \
    defined(__AVX512VL__) && defined(__AVX512VBMI__)
#define QUARN_INTERNAL_INLINE_TEXT_AVX512 1
#define QUARN_INTERNAL_INLINE_TEXT 1
#endif

// The byte order, where known while compiling: QUARN_INTERNAL_LITTLE_ENDIAN
// or QUARN_INTERNAL_BIG_ENDIAN; with neither, the code works byte by byte.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUARN_INTERNAL_LITTLE_ENDIAN 1
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define QUARN_INTERNAL_BIG_ENDIAN 1
#elif defined(_WIN32)
#define QUARN_INTERNAL_LITTLE_ENDIAN 1
#endif

// The language and its library.
// QUARN_INTERNAL_HAVE_THREE_WAY: operator<=> and std::strong_ordering.
#if defined(__cpp_impl_three_way_comparison) && defined(__cpp_lib_three_way_comparison)
#define QUARN_INTERNAL_HAVE_THREE_WAY 1
#endif

// QUARN_INTERNAL_HAVE_IS_CONSTANT_EVALUATED: whether code can tell a constant
// evaluation from a run (std::is_constant_evaluated, or the builtin every
// supported compiler has in C++17 too).
#if defined(__cpp_lib_is_constant_evaluated)
#define QUARN_INTERNAL_HAVE_IS_CONSTANT_EVALUATED 1
#elif defined(__has_builtin)
#if __has_builtin(__builtin_is_constant_evaluated)
#define QUARN_INTERNAL_HAVE_IS_CONSTANT_EVALUATED 1
#endif
#endif

// QUARN_INTERNAL_HAVE_CONSTEVAL: consteval functions (C++20). Clang 14 to 16
// have them without announcing them (their support of a few corners, none
// that the library uses, was incomplete).
#if defined(__cpp_consteval)
#define QUARN_INTERNAL_HAVE_CONSTEVAL 1
#elif defined(__clang__) && __cplusplus > 201703L && __clang_major__ >= 14
#define QUARN_INTERNAL_HAVE_CONSTEVAL 1
#endif

// QUARN_INTERNAL_HAVE_INT128: the compiler's unsigned __int128.
#if defined(__SIZEOF_INT128__)
#define QUARN_INTERNAL_HAVE_INT128 1
#endif

// The formatting libraries Quarn/Format.h serves: QUARN_INTERNAL_HAVE_FMT
// where <fmt/format.h> is found, QUARN_INTERNAL_HAVE_STD_FORMAT where the
// standard library has std::format.
#if defined(__has_include)
#if __has_include(<fmt/format.h>)
#define QUARN_INTERNAL_HAVE_FMT 1
#endif
#endif
#if defined(__cpp_lib_format)
#define QUARN_INTERNAL_HAVE_STD_FORMAT 1
#endif

#endif  // QUARN_INTERNAL_CONFIG_H_
