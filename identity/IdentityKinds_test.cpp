// The kinds of identity beside the generator's, as the public functions make
// them: null and the namespaces, RfcOrder, the random bits and the version
// and variant of random and time-ordered keys, time-ordered keys against the
// system clock, and keys on both sides of fork. Name-based keys are in
// IdentityKindsNames_test.cpp, keys through the clock and random source
// seams in IdentityKindsSeams_test.cpp.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#endif

#include "testing/Fields.h"
#include "testing/Keys.h"

namespace {

using Quarn::Identity;
using Quarn::RfcOrder;
using quarn_test::IdFromRfc;
using quarn_test::Milliseconds;
using quarn_test::NowMilliseconds;
using quarn_test::Rfc;

TEST(IdentityKinds, NullAndTheNamespacesAreTheStandardKeys) {
  EXPECT_TRUE(Identity::null().isNull());
  EXPECT_EQ(Rfc(Identity::null()), "00000000-0000-0000-0000-000000000000");
  const struct {
    Identity id;
    const char* rfc;
  } cases[] = {
      {Identity::namespaceDns(), "6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
      {Identity::namespaceUrl(), "6ba7b811-9dad-11d1-80b4-00c04fd430c8"},
      {Identity::namespaceOid(), "6ba7b812-9dad-11d1-80b4-00c04fd430c8"},
      {Identity::namespaceX500(), "6ba7b814-9dad-11d1-80b4-00c04fd430c8"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rfc(c.id), c.rfc);
}

// Identities whose own order and RfcOrder disagree: the key's first field
// is least significant byte first, the standard bytes' most significant
// first.
TEST(IdentityKinds, RfcOrderComparesTheStandardBytes) {
  const Identity low = IdFromRfc("00000001-0000-0000-0000-000000000000");
  const Identity high = IdFromRfc("01000000-0000-0000-0000-000000000000");
  const Identity lastByte = IdFromRfc("00000000-0000-0000-0000-000000000001");
  const Identity top = IdFromRfc("ffffffff-ffff-ffff-ffff-ffffffffffff");
  const RfcOrder before;
  EXPECT_TRUE(high < low);  // the key's own order
  EXPECT_TRUE(before(low, high));
  EXPECT_FALSE(before(high, low));
  EXPECT_FALSE(before(low, low));
  EXPECT_TRUE(before(Identity::null(), lastByte));
  EXPECT_TRUE(before(lastByte, low));
  EXPECT_TRUE(before(high, top));
  EXPECT_FALSE(before(top, top));
}

// The version and variant bits of every key, and every random bit seen both
// ways over a few thousand keys: none stuck, none left over from another
// field.
struct RandomKind {
  const char* name;
  Identity (*make)();
  int version;
  // The bits of the standard bytes, first and last eight as big-endian
  // words, that are not random: version and variant, and for time-ordered
  // keys the time and the counter, which the clock tests check.
  std::uint64_t fixedHigh, fixedLow;
};

const RandomKind kRandomKinds[] = {
    {"random", [] { return Identity::random(); }, 4, 0x000000000000f000ull,
     0xc000000000000000ull},
    {"timeOrdered", [] { return Identity::timeOrdered(); }, 7, ~std::uint64_t{0},
     0xfc00000000000000ull},
};

std::uint64_t Word(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

TEST(IdentityKinds, RandomBitsVaryAndTheVersionAndVariantHold) {
  for (const RandomKind& kind : kRandomKinds) {
    SCOPED_TRACE(kind.name);
    std::uint64_t onesHigh = 0, onesLow = 0, zerosHigh = 0, zerosLow = 0;
    for (int i = 0; i < 3000; ++i) {
      const Identity id = kind.make();
      ASSERT_EQ(id.version(), kind.version);
      ASSERT_EQ(id.variant(), 2);
      unsigned char bytes[16];
      id.rfcBytes(bytes);
      onesHigh |= Word(bytes);
      onesLow |= Word(bytes + 8);
      zerosHigh |= ~Word(bytes);
      zerosLow |= ~Word(bytes + 8);
    }
    // Every bit outside the fixed ones was seen as 1 and as 0.
    EXPECT_EQ((onesHigh & zerosHigh) | kind.fixedHigh, ~std::uint64_t{0})
        << std::hex << (onesHigh & zerosHigh);
    EXPECT_EQ((onesLow & zerosLow) | kind.fixedLow, ~std::uint64_t{0})
        << std::hex << (onesLow & zerosLow);
  }
}

TEST(IdentityKinds, TimeOrderedHoldsTheTimeAndRisesInRfcOrder) {
  const std::uint64_t before = NowMilliseconds();
  std::vector<Identity> made;
  for (int i = 0; i < 100000; ++i) made.push_back(Identity::timeOrdered());
  const std::uint64_t after = NowMilliseconds();
  EXPECT_GE(Milliseconds(made.front()), before);
  EXPECT_LE(Milliseconds(made.back()), after);
  for (std::size_t i = 1; i < made.size(); ++i) {
    ASSERT_TRUE(RfcOrder()(made[i - 1], made[i])) << i;
  }
  // So a set in RfcOrder keeps them in the order they were made.
  const std::set<Identity, RfcOrder> sorted(made.rbegin(), made.rend());
  EXPECT_TRUE(std::equal(sorted.begin(), sorted.end(), made.begin(), made.end()));
}

#if !defined(_WIN32)
// After fork, parent and child each make keys on the thread that filled its
// buffer before the fork: none of the child's equals one of the parent's.
TEST(IdentityKindsFork, ParentAndChildShareNoKey) {
  constexpr int kKeys = 2000;
  for (const RandomKind& kind : kRandomKinds) {
    SCOPED_TRACE(kind.name);
    kind.make();  // this thread's buffer, with bytes left in it
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      for (int i = 0; i < kKeys; ++i) {
        unsigned char key[16];
        kind.make().key(key);
        if (write(pipeEnds[1], key, sizeof key) != static_cast<ssize_t>(sizeof key)) _exit(1);
      }
      _exit(0);
    }
    close(pipeEnds[1]);
    std::set<Identity> parents;
    for (int i = 0; i < kKeys; ++i) parents.insert(kind.make());
    int shared = 0, read = 0;
    unsigned char key[16];
    FILE* in = fdopen(pipeEnds[0], "rb");
    ASSERT_NE(in, nullptr);
    while (std::fread(key, 1, sizeof key, in) == sizeof key) {
      ++read;
      shared += static_cast<int>(parents.count(Identity(key)));
    }
    std::fclose(in);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read, kKeys);
    EXPECT_EQ(shared, 0);
  }
}
#endif

}  // namespace
