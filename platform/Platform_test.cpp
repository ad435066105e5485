// The platform layer's promises that hold on every system: the system's
// random source fills the whole buffer, the byte-order helpers read and write
// the orders they name, and the processor's probes find what the compiler's
// own find (the digests: Digest_test.cpp).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/Platform.h"

namespace {

using namespace Quarn::internal;

TEST(PlatformRandom, TheSystemSourceFillsTheWholeBuffer) {
  const struct {
    const char* name;
    bool (*fill)(void*, std::size_t);
  } sources[] = {{"PlatformRandomBytes", PlatformRandomBytes}};
  for (const auto& source : sources) {
    SCOPED_TRACE(source.name);
    // Several pages, and a tail that is not a whole block.
    std::vector<unsigned char> first(3 * 4096 + 32, 0), second(first.size(), 0);
    ASSERT_TRUE(source.fill(first.data(), first.size()));
    ASSERT_TRUE(source.fill(second.data(), second.size()));
    EXPECT_NE(first, second);
    // Every 16-byte block received bytes, the last included.
    for (std::size_t block = 0; block < first.size(); block += 16) {
      bool any = false;
      for (std::size_t i = block; i < block + 16; ++i) {
        any = any || first[i] != 0;
      }
      EXPECT_TRUE(any) << "block at " << block;
    }
  }
}

TEST(ByteOrder, LoadsAndStoresInTheOrderTheyName) {
  // The bytes all differ, so any swap shows. The last one has its top bit set, so a load that
  // sign-extended it would turn 0x05060788 into 0xffffff88.
  const unsigned char bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  EXPECT_EQ(0x0201u, LoadLittle16(bytes));
  EXPECT_EQ(0x04030201u, LoadLittle32(bytes));
  EXPECT_EQ(0x8807060504030201ull, LoadLittle64(bytes));
  EXPECT_EQ(0x01020304u, LoadBig32(bytes));
  EXPECT_EQ(0x05060788u, LoadBig32(bytes + 4));

  unsigned char out[8] = {};
  StoreLittle64(out, 0x8807060504030201ull);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
  // Cleared so that the second comparison can't pass on bytes left by StoreLittle64.
  std::memset(out, 0, sizeof out);
  StoreBig32(out + 4, 0x05060788u);
  // The lower half is stored last: a store that wrote more than four bytes would damage the upper
  // half already in place.
  StoreLittle32(out, 0x04030201u);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
}

// The library asks the processor itself, at the first call, where the
// compiler's probes would run at load (libgcc's constructor); both must
// find the same instruction sets.
TEST(Cpu, ProbesFindWhatTheCompilersOwnFind) {
#if defined(QUARN_INTERNAL_HAVE_X86_TARGETS)
  __builtin_cpu_init();
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  const struct {
    const char* name;
    bool (*probe)();
    bool expected;
  } probes[] = {{"ssse3", CpuHasSsse3, __builtin_cpu_supports("ssse3") != 0},
                {"avx2", CpuHasAvx2, __builtin_cpu_supports("avx2") != 0},
                {"avx512 f, bw, vl and vbmi", CpuHasAvx512Vbmi, avx512}};
  for (const auto& p : probes) {
    // Twice: the first call asks the processor, the second reads what it kept.
    EXPECT_EQ(p.expected, p.probe()) << p.name;
    EXPECT_EQ(p.expected, p.probe()) << p.name;
  }
#else
  GTEST_SKIP() << "no run-time probes on this processor or compiler";
#endif
}

}  // namespace
