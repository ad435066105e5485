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
    defined(QUARN_INTERNAL_INLINE_TEXT_AVX2) || defined(QUARN_INTERNAL_INLINE_TEXT_SSE2) || \
    defined(QUARN_INTERNAL_INLINE_BASE64) || defined(QUARN_INTERNAL_TEXT_SETS) ||        \
    defined(QUARN_INTERNAL_TARGET_AVX2) ||                                         \
    defined(QUARN_INTERNAL_LITTLE_ENDIAN) || defined(QUARN_INTERNAL_BIG_ENDIAN) ||  \
    defined(QUARN_INTERNAL_HAVE_THREE_WAY) || defined(QUARN_INTERNAL_HAVE_FMT) ||   \
    defined(QUARN_INTERNAL_HAVE_STD_FORMAT) ||                                     \
    defined(QUARN_INTERNAL_HAVE_IS_CONSTANT_EVALUATED) ||                           \
    defined(QUARN_INTERNAL_HAVE_CONSTEVAL) || defined(QUARN_INTERNAL_HAVE_INT128) || \
    defined(QUARN_INTERNAL_LIKELY) || defined(QUARN_INTERNAL_READS_ONLY)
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

// QUARN_INTERNAL_LIKELY(c): `c`, with the compiler told that it usually
// holds, so that the common path of an inline member runs straight on.
#if defined(QUARN_INTERNAL_GNU)
#define QUARN_INTERNAL_LIKELY(c) __builtin_expect(!!(c), 1)
#else
#define QUARN_INTERNAL_LIKELY(c) (c)
#endif

// QUARN_INTERNAL_READS_ONLY: marks the declaration of a function that an
// inline member calls on its uncommon path and that only reads (it changes
// nothing at all, not even a function-local static on first use), so that
// the caller's compiler keeps what it holds in registers across the call.
// Clang only: GCC keeps them there without it, and with it lays a set
// iterator's step out worse.
#if defined(__clang__)
#define QUARN_INTERNAL_READS_ONLY __attribute__((pure))
#else
#define QUARN_INTERNAL_READS_ONLY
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

// QUARN_INTERNAL_TARGET_AVX2: marks a function compiled for AVX2 whatever
// the unit's own options, to be called only where the processor has it.
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
#define QUARN_INTERNAL_TARGET_AVX2 __attribute__((target("avx2")))
#endif

// The inline text forms (Quarn/internal/KeyText.h): every x86-64 unit of a
// program built with GCC or Clang writes and reads the hyphenated form
// inline, with the kernels of the widest set it is compiled for:
//   QUARN_INTERNAL_INLINE_TEXT_AVX512: AVX-512 with its byte instructions
//     (BW, VL and VBMI, as -march=native gives on such a processor), which
//     writes and reads the Base64 form inline too (QUARN_INTERNAL_INLINE_BASE64);
//   QUARN_INTERNAL_INLINE_TEXT_AVX2: AVX2 (-march=native on most processors
//     of the last ten years, -march=x86-64-v3);
//   QUARN_INTERNAL_INLINE_TEXT_SSE2: any other (the x86-64 baseline).
// QUARN_INTERNAL_INLINE_TEXT: one of them. The library's own units never
// inline them: they define the functions that the inline forms stand in for.
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS) && !defined(QUARN_BUILDING)
#define QUARN_INTERNAL_INLINE_TEXT 1
#if defined(__AVX512BW__) && defined(__AVX512VL__) && defined(__AVX512VBMI__)
#define QUARN_INTERNAL_INLINE_TEXT_AVX512 1
#define QUARN_INTERNAL_INLINE_BASE64 1
#elif defined(__AVX2__)
#define QUARN_INTERNAL_INLINE_TEXT_AVX2 1
#else
#define QUARN_INTERNAL_INLINE_TEXT_SSE2 1
#endif
#endif

// QUARN_INTERNAL_TEXT_SETS: a name for every instruction set beyond the
// x86-64 baseline that the unit is compiled for and that a compiler may use
// unasked, whichever kernels it inlines: two units share the inline text
// functions' copies only when they are compiled for the same sets, so that
// none runs a copy with instructions its processor may lack (a unit for
// SSE4.1 uses pinsrq in the SSE2 kernels, one for BMI2 shlx, one for AVX
// the VEX forms of all of them).
#if defined(QUARN_INTERNAL_INLINE_TEXT)
#define QUARN_INTERNAL_JOIN_(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, \
                             w, x, y, z)                                                 \
  text_x86##a##b##c##d##e##f##g##h##i##j##k##l##m##n##o##p##q##r##s##t##u##v##w##x##y##z
#define QUARN_INTERNAL_JOIN(...) QUARN_INTERNAL_JOIN_(__VA_ARGS__)
#if defined(__SSE3__)
#define QUARN_INTERNAL_SET_0 _sse3
#else
#define QUARN_INTERNAL_SET_0
#endif
#if defined(__SSSE3__)
#define QUARN_INTERNAL_SET_1 _ssse3
#else
#define QUARN_INTERNAL_SET_1
#endif
#if defined(__SSE4_1__)
#define QUARN_INTERNAL_SET_2 _sse41
#else
#define QUARN_INTERNAL_SET_2
#endif
#if defined(__SSE4_2__)
#define QUARN_INTERNAL_SET_3 _sse42
#else
#define QUARN_INTERNAL_SET_3
#endif
#if defined(__POPCNT__)
#define QUARN_INTERNAL_SET_4 _popcnt
#else
#define QUARN_INTERNAL_SET_4
#endif
#if defined(__AVX__)
#define QUARN_INTERNAL_SET_5 _avx
#else
#define QUARN_INTERNAL_SET_5
#endif
#if defined(__AVX2__)
#define QUARN_INTERNAL_SET_6 _avx2
#else
#define QUARN_INTERNAL_SET_6
#endif
#if defined(__FMA__)
#define QUARN_INTERNAL_SET_7 _fma
#else
#define QUARN_INTERNAL_SET_7
#endif
#if defined(__F16C__)
#define QUARN_INTERNAL_SET_8 _f16c
#else
#define QUARN_INTERNAL_SET_8
#endif
#if defined(__BMI__)
#define QUARN_INTERNAL_SET_9 _bmi
#else
#define QUARN_INTERNAL_SET_9
#endif
#if defined(__BMI2__)
#define QUARN_INTERNAL_SET_10 _bmi2
#else
#define QUARN_INTERNAL_SET_10
#endif
#if defined(__LZCNT__)
#define QUARN_INTERNAL_SET_11 _lzcnt
#else
#define QUARN_INTERNAL_SET_11
#endif
#if defined(__MOVBE__)
#define QUARN_INTERNAL_SET_12 _movbe
#else
#define QUARN_INTERNAL_SET_12
#endif
#if defined(__AVXVNNI__)
#define QUARN_INTERNAL_SET_13 _avxvnni
#else
#define QUARN_INTERNAL_SET_13
#endif
#if defined(__GFNI__)
#define QUARN_INTERNAL_SET_14 _gfni
#else
#define QUARN_INTERNAL_SET_14
#endif
#if defined(__AVX512F__)
#define QUARN_INTERNAL_SET_15 _avx512f
#else
#define QUARN_INTERNAL_SET_15
#endif
#if defined(__AVX512BW__)
#define QUARN_INTERNAL_SET_16 _bw
#else
#define QUARN_INTERNAL_SET_16
#endif
#if defined(__AVX512VL__)
#define QUARN_INTERNAL_SET_17 _vl
#else
#define QUARN_INTERNAL_SET_17
#endif
#if defined(__AVX512DQ__)
#define QUARN_INTERNAL_SET_18 _dq
#else
#define QUARN_INTERNAL_SET_18
#endif
#if defined(__AVX512CD__)
#define QUARN_INTERNAL_SET_19 _cd
#else
#define QUARN_INTERNAL_SET_19
#endif
#if defined(__AVX512VBMI__)
#define QUARN_INTERNAL_SET_20 _vbmi
#else
#define QUARN_INTERNAL_SET_20
#endif
#if defined(__AVX512VBMI2__)
#define QUARN_INTERNAL_SET_21 _vbmi2
#else
#define QUARN_INTERNAL_SET_21
#endif
#if defined(__AVX512BITALG__)
#define QUARN_INTERNAL_SET_22 _bitalg
#else
#define QUARN_INTERNAL_SET_22
#endif
#if defined(__AVX512VNNI__)
#define QUARN_INTERNAL_SET_23 _vnni
#else
#define QUARN_INTERNAL_SET_23
#endif
#if defined(__AVX512IFMA__)
#define QUARN_INTERNAL_SET_24 _ifma
#else
#define QUARN_INTERNAL_SET_24
#endif
#if defined(__AVX512VPOPCNTDQ__)
#define QUARN_INTERNAL_SET_25 _vpopcntdq
#else
#define QUARN_INTERNAL_SET_25
#endif
#define QUARN_INTERNAL_TEXT_SETS \
  QUARN_INTERNAL_JOIN(         \
      QUARN_INTERNAL_SET_0, QUARN_INTERNAL_SET_1, QUARN_INTERNAL_SET_2, QUARN_INTERNAL_SET_3,  \
      QUARN_INTERNAL_SET_4, QUARN_INTERNAL_SET_5, QUARN_INTERNAL_SET_6, QUARN_INTERNAL_SET_7,  \
      QUARN_INTERNAL_SET_8, QUARN_INTERNAL_SET_9, QUARN_INTERNAL_SET_10, QUARN_INTERNAL_SET_11,  \
      QUARN_INTERNAL_SET_12, QUARN_INTERNAL_SET_13, QUARN_INTERNAL_SET_14, QUARN_INTERNAL_SET_15,  \
      QUARN_INTERNAL_SET_16, QUARN_INTERNAL_SET_17, QUARN_INTERNAL_SET_18, QUARN_INTERNAL_SET_19,  \
      QUARN_INTERNAL_SET_20, QUARN_INTERNAL_SET_21, QUARN_INTERNAL_SET_22, QUARN_INTERNAL_SET_23,  \
      QUARN_INTERNAL_SET_24, QUARN_INTERNAL_SET_25)
#endif  // QUARN_INTERNAL_INLINE_TEXT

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
