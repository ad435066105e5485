// The processor's vector intrinsics, for the instruction-set paths outside
// platform/: each header only where Quarn/internal/Config.h says the build
// can use it.
//   QUARN_INTERNAL_HAVE_SSE2         <emmintrin.h>, usable everywhere in the
//                                    build;
//   QUARN_INTERNAL_HAVE_X86_TARGETS  <tmmintrin.h> and <immintrin.h>, usable
//                                    only in functions marked for their set
//                                    (platform/Config.h) and called after
//                                    platform/Cpu.h found it;
//   QUARN_INTERNAL_HAVE_NEON         <arm_neon.h>, usable everywhere in the
//                                    build.

#ifndef QUARN_PLATFORM_SIMD_H_
#define QUARN_PLATFORM_SIMD_H_

#include "platform/Config.h"

#if defined(QUARN_INTERNAL_HAVE_SSE2)
#include <emmintrin.h>
#endif

#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

#if defined(QUARN_INTERNAL_HAVE_NEON)
#include <arm_neon.h>
#endif

#endif  // QUARN_PLATFORM_SIMD_H_
