// What differs by processor: the pause of a busy wait, a hint to fetch a
// line for writing, and the run-time probes of optional instruction sets.

#ifndef QUARN_PLATFORM_CPU_H_
#define QUARN_PLATFORM_CPU_H_

#include "platform/Config.h"

#if defined(_MSC_VER) && defined(QUARN_INTERNAL_X86)
#include <intrin.h>  // _mm_pause, __cpuid
#endif
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
#include <cpuid.h>  // __get_cpuid, __get_cpuid_count and the feature bits

#include <atomic>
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

// The optional instruction sets of the processor running this code, as
// the bits below: asked of the processor (CPUID, and XGETBV for the
// registers that the system saves) at the first call, not when the library
// is loaded, and kept. Threads that make the first calls at once each ask;
// they find the same.
enum : unsigned {
  kCpuProbed = 1u,
  kCpuSsse3 = 1u << 1,
  kCpuAvx2 = 1u << 2,       // with the system saving the AVX registers
  kCpuAvx512Vbmi = 1u << 3  // F, BW, VL and VBMI, with the system saving their registers
};

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
inline std::atomic<unsigned> cpuFeatures{0};

inline unsigned ProbeCpu() noexcept {
  unsigned found = kCpuProbed;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return found;
  if ((ecx & bit_SSSE3) != 0) found |= kCpuSsse3;
  // XCR0: which register states the system saves on a switch (SSE and AVX:
  // bits 1 and 2; AVX-512's opmask and upper registers: bits 5 to 7).
  unsigned xcr0 = 0;
  if ((ecx & bit_OSXSAVE) != 0) {
    unsigned high = 0;
    // volatile: XGETBV faults where the system has not enabled it, so it must
    // not be moved ahead of the test.
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  }
  const bool avxSaved = (ecx & bit_AVX) != 0 && (xcr0 & 0x06u) == 0x06u;
  const bool avx512Saved = avxSaved && (xcr0 & 0xe6u) == 0xe6u;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return found;
  if (avxSaved && (ebx & bit_AVX2) != 0) found |= kCpuAvx2;
  const unsigned avx512Bits = bit_AVX512F | bit_AVX512BW | bit_AVX512VL;
  if (avx512Saved && (ebx & avx512Bits) == avx512Bits && (ecx & bit_AVX512VBMI) != 0) {
    found |= kCpuAvx512Vbmi;
  }
  return found;
}

inline unsigned CpuFeatures() noexcept {
  unsigned features = cpuFeatures.load(std::memory_order_relaxed);
  if (features == 0) {
    features = ProbeCpu();
    cpuFeatures.store(features, std::memory_order_relaxed);
  }
  return features;
}
#endif

// True when the processor running this code has SSSE3. Cheap enough to call
// once per dispatch decision, not per operation.
inline bool CpuHasSsse3() {
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
  return (CpuFeatures() & kCpuSsse3) != 0;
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
  return (CpuFeatures() & kCpuAvx2) != 0;
#else
  return false;
#endif
}

// True when the processor running this code has AVX-512 F, BW, VL and VBMI,
// and the system saves their registers.
inline bool CpuHasAvx512Vbmi() {
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
  return (CpuFeatures() & kCpuAvx512Vbmi) != 0;
#else
  return false;
#endif
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_PLATFORM_CPU_H_
