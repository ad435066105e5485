// What differs by processor: the pause of a busy wait, a hint to fetch a
// line for writing, and the run-time probes of optional instruction sets.

#ifndef QUARN_PLATFORM_CPU_H_
#define QUARN_PLATFORM_CPU_H_

#include "platform/Config.h"

#if defined(_MSC_VER) && defined(QUARN_INTERNAL_X86)
#include <intrin.h>  // _mm_pause, __cpuid
#endif

namespace Quarn {
namespace internal {

// One step of a busy wait: tells the processor that this is a spin, so that
// a sibling hyperthread runs and the wait costs less power.
inline void SpinPause() {
#if defined(QUARN_INTERNAL_X86) && defined(QUARN_INTERNAL_GNU)
  __builtin_ia32_pause();
#elif defined(QUARN_INTERNAL_X86) && defined(_MSC_VER)
  _mm_pause();
#elif defined(QUARN_INTERNAL_AARCH64) && defined(QUARN_INTERNAL_GNU)
  asm volatile("yield");
#endif
}

// A hint that this thread is about to write the cache line at `address`
// (a compare-and-swap after a load): the load then brings the line in for
// writing at once, instead of shared first and owned second. No effect on
// what the program computes.
inline void PrefetchForWrite(const void* address) {
#if defined(QUARN_INTERNAL_X86) && defined(QUARN_INTERNAL_GNU)
  // PREFETCHW itself: __builtin_prefetch gives it only where the compiler
  // targets PRFCHW, and else an ordinary prefetch, which brings the line in
  // shared. Processors without PRFCHW execute it as a no-op.
  asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#elif defined(QUARN_INTERNAL_GNU)
  __builtin_prefetch(address, 1, 3);
#else
  (void)address;
#endif
}

// True when the processor running this code has SSSE3. Cheap enough to call
// once per dispatch decision, not per operation.
inline bool CpuHasSsse3() {
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") != 0;
#elif defined(QUARN_INTERNAL_X86) && defined(_MSC_VER)
  int info[4];
  __cpuid(info, 1);
  return (info[2] & (1 << 9)) != 0;
#else
  return false;
#endif
}

// True when the processor running this code has AVX2, and the system saves
// its registers.
inline bool CpuHasAvx2() {
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

// True when the processor running this code has AVX-512 F, BW, VL and VBMI,
// and the system saves their registers.
inline bool CpuHasAvx512Vbmi() {
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vl") != 0 && __builtin_cpu_supports("avx512vbmi") != 0;
#else
  return false;
#endif
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_PLATFORM_CPU_H_
