// The one home of the library's feature macros: what the compiler targets
// and how to ask it for what the portable language lacks. Everything outside
// platform/ tests these macros instead of compiler or processor names.

#ifndef QUARN_PLATFORM_CONFIG_H_
#define QUARN_PLATFORM_CONFIG_H_

// QUARN_X86: the target is x86 (32 or 64 bit).
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define QUARN_X86 1
#endif

// QUARN_HAVE_SSE2: SSE2 may be used unconditionally (every x86-64 build).
// -DQUARN_PORTABLE_ONLY leaves out every instruction-set path.
#if !defined(QUARN_PORTABLE_ONLY) && (defined(__SSE2__) || defined(_M_X64))
#define QUARN_HAVE_SSE2 1
#endif

// QUARN_TARGET_SSSE3: marks a function compiled for SSSE3, to be called only
// when CpuHasSsse3() (platform/Cpu.h) says the processor has it. Defined
// (and QUARN_HAVE_SSSE3_TARGET set) only where the compiler can do that.
#if defined(QUARN_HAVE_SSE2) && (defined(__GNUC__) || defined(__clang__))
#define QUARN_HAVE_SSSE3_TARGET 1
#define QUARN_TARGET_SSSE3 __attribute__((target("ssse3")))
#endif

// QUARN_TARGET_AVX2: likewise for AVX2 (called only when CpuHasAvx2());
// QUARN_HAVE_AVX2_TARGET says it is defined. QUARN_HAVE_AVX512_TARGET: the
// build can compile functions for AVX-512 with its byte instructions, BW and
// VBMI, on 128- and 256-bit registers too (VL), called only when
// CpuHasAvx512Vbmi(); they are marked QUARN_INTERNAL_AVX512_TEXT, the mark of
// the installed header whose code they share (Quarn/internal/KeyTextAvx512.h).
#if defined(QUARN_HAVE_SSSE3_TARGET) && defined(__x86_64__)
#define QUARN_HAVE_AVX2_TARGET 1
#define QUARN_TARGET_AVX2 __attribute__((target("avx2")))
#define QUARN_HAVE_AVX512_TARGET 1
#endif

// QUARN_NOINLINE: keeps a function out of its callers (a rarely taken path
// that would otherwise crowd a hot one); empty where the compiler has no way
// to say so.
#if defined(__GNUC__) || defined(__clang__)
#define QUARN_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define QUARN_NOINLINE __declspec(noinline)
#else
#define QUARN_NOINLINE
#endif

// QUARN_HAVE_NEON: 64-bit ARM's Advanced SIMD may be used unconditionally
// (every AArch64 processor has it); left out by -DQUARN_PORTABLE_ONLY too.
#if !defined(QUARN_PORTABLE_ONLY) && defined(__aarch64__) && defined(__ARM_NEON)
#define QUARN_HAVE_NEON 1
#endif

// QUARN_LITTLE_ENDIAN / QUARN_BIG_ENDIAN: the byte order, where known at
// compile time; with neither, platform/ByteOrder.h works byte by byte.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QUARN_LITTLE_ENDIAN 1
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
#define QUARN_BIG_ENDIAN 1
#elif defined(_WIN32)
#define QUARN_LITTLE_ENDIAN 1
#endif

#endif  // QUARN_PLATFORM_CONFIG_H_
