// The processor's vector intrinsics, for the instruction-set paths outside
// platform/: each header only where platform/Config.h says the build can use
// it.
//   QUARN_HAVE_SSE2          <emmintrin.h>, usable everywhere in the build;
//   QUARN_HAVE_SSSE3_TARGET  <tmmintrin.h>, usable only in functions marked
//                            QUARN_TARGET_SSSE3 and called after CpuHasSsse3()
//                            (platform/Cpu.h).

#ifndef QUARN_PLATFORM_SIMD_H_
#define QUARN_PLATFORM_SIMD_H_

#include "platform/Config.h"

#if defined(QUARN_HAVE_SSE2)
#include <emmintrin.h>
#endif

#if defined(QUARN_HAVE_SSSE3_TARGET)
#include <tmmintrin.h>
#endif

#endif  // QUARN_PLATFORM_SIMD_H_
