// The processor's vector intrinsics, for the instruction-set paths outside
// platform/: each header only where platform/Config.h says the build can use
// it.
//   QUARN_HAVE_SSE2          <emmintrin.h>, usable everywhere in the build;
//   QUARN_HAVE_SSSE3_TARGET  <tmmintrin.h>, usable only in functions marked
//                            QUARN_TARGET_SSSE3 and called after CpuHasSsse3()
//                            (platform/Cpu.h);
//   QUARN_HAVE_AVX2_TARGET   <immintrin.h>, in functions marked QUARN_TARGET_AVX2
//                            and called after CpuHasAvx2();
//   QUARN_HAVE_AVX512_TARGET the same header, in functions marked
//                            QUARN_INTERNAL_AVX512_TEXT
//                            (Quarn/internal/KeyTextAvx512.h) and called
//                            after CpuHasAvx512Vbmi();
//   QUARN_HAVE_NEON          <arm_neon.h>, usable everywhere in the build.

#ifndef QUARN_PLATFORM_SIMD_H_
#define QUARN_PLATFORM_SIMD_H_

#include "platform/Config.h"

#if defined(QUARN_HAVE_SSE2)
#include <emmintrin.h>
#endif

#if defined(QUARN_HAVE_SSSE3_TARGET)
#include <tmmintrin.h>
#endif

#if defined(QUARN_HAVE_AVX2_TARGET) || defined(QUARN_HAVE_AVX512_TARGET)
#include <immintrin.h>
#endif

#if defined(QUARN_HAVE_NEON)
#include <arm_neon.h>
#endif

#endif  // QUARN_PLATFORM_SIMD_H_
