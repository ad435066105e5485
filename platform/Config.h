// What the library's own code adds to the feature tests of
// Quarn/internal/Config.h, the one place where they are decided: how to
// compile a function for an instruction set the unit is not compiled for,
// and how to ask the compiler for what the portable language lacks.

#ifndef QUARN_PLATFORM_CONFIG_H_
#define QUARN_PLATFORM_CONFIG_H_

#include "Quarn/internal/Config.h"

// QUARN_TARGET_SSSE3, QUARN_TARGET_AVX2: mark a function compiled for SSSE3
// or AVX2, to be called only when CpuHasSsse3() or CpuHasAvx2()
// (platform/Cpu.h) says the processor has it. Functions for AVX-512 with its
// byte instructions are marked QUARN_INTERNAL_AVX512_TEXT, the mark of the
// installed header whose code they share (Quarn/internal/KeyTextAvx512.h),
// and called only when CpuHasAvx512Vbmi(). All three exist where
// QUARN_INTERNAL_HAVE_X86_TARGETS says so.
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
#define QUARN_TARGET_SSSE3 __attribute__((target("ssse3")))
#define QUARN_TARGET_AVX2 QUARN_INTERNAL_TARGET_AVX2
#endif

// QUARN_INLINE_SET_STEPS: the standard library steps through its ordered
// sets inline (libc++) rather than by a call into its own library
// (libstdc++); the set iterator handles read a shorter run ahead there.
#if defined(_LIBCPP_VERSION)
#define QUARN_INLINE_SET_STEPS 1
#endif

// QUARN_NOINLINE: keeps a function out of its callers (a rarely taken path
// that would otherwise crowd a hot one); empty where the compiler has no way
// to say so.
#if defined(QUARN_INTERNAL_GNU)
#define QUARN_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define QUARN_NOINLINE __declspec(noinline)
#else
#define QUARN_NOINLINE
#endif

// QUARN_ALWAYS_INLINE: inlines a function into every caller, also one
// compiled for another instruction set, and at every optimisation level.
// Only for functions whose address nobody takes.
#if defined(QUARN_INTERNAL_GNU)
#define QUARN_ALWAYS_INLINE __attribute__((always_inline)) inline
#elif defined(_MSC_VER)
#define QUARN_ALWAYS_INLINE __forceinline
#else
#define QUARN_ALWAYS_INLINE inline
#endif

// QUARN_INITIAL_EXEC: places a thread_local variable of the library in the
// static TLS block (the initial-exec model), so that a thread's first use
// allocates nothing, also in a library loaded with dlopen (the loader takes
// it from its static surplus). Empty on Windows and where the compiler has
// no way to say so.
#if defined(QUARN_INTERNAL_GNU) && !defined(_WIN32)
#define QUARN_INITIAL_EXEC [[gnu::tls_model("initial-exec")]]
#else
#define QUARN_INITIAL_EXEC
#endif

// QUARN_THREAD_SANITIZER: the build runs under ThreadSanitizer (GCC's and
// Clang's -fsanitize=thread), whose runtime changes what a fork meets.
#if defined(__SANITIZE_THREAD__)
#define QUARN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUARN_THREAD_SANITIZER 1
#endif
#endif

#endif  // QUARN_PLATFORM_CONFIG_H_
