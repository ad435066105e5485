// The random module and the fork epoch: ChaCha20 through libsodium against
// RFC 8439's vectors, the refill's fast key erasure, what a thread's slot
// keeps of what it handed out, draws of every size, and the epoch of every
// kind of child.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "identity/ForkEpoch.h"
#include "identity/Random.h"
#include "platform/PlatformRandom.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>

#include "testing/ForkTesting.h"
#endif

namespace {

using Quarn::internal::ForkEpoch;
using Quarn::internal::kRandomBufferSize;
using Quarn::internal::kRandomStreamSize;
using Quarn::internal::RandomBytes;
using Quarn::internal::RandomSlot;

bool Contains(const unsigned char* haystack, std::size_t size, const unsigned char* needle,
              std::size_t length) {
  for (std::size_t i = 0; i + length <= size; ++i) {
    if (std::memcmp(haystack + i, needle, length) == 0) return true;
  }
  return false;
}

#if !defined(_WIN32)
using Quarn::internal::PlatformChaCha20;

std::vector<unsigned char> FromHex(const std::string& hex) {
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ' || hex[i] == '\n') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// RFC 8439: the block function's example (2.3.2), the encryption example
// (2.4.2, the key stream xored with its plaintext) and the first two block
// vectors of appendix A.1.
TEST(ChaCha20, GivesTheRfcVectors) {
  const std::string sequentialKey =
      "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
  const std::string zeros32(64, '0');
  const std::string sunscreen =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
      "future, sunscreen would be it.";
  const struct {
    const char* name;
    std::string key, nonce;
    std::uint32_t counter;
    std::string plaintext;  // empty: the key stream itself
    std::string expected;
  } cases[] = {
      {"block function", sequentialKey, "000000090000004a00000000", 1, "",
       "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
       "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e"},
      {"encryption", sequentialKey, "000000000000004a00000000", 1, sunscreen,
       "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0b"
       "f91b65c5524733ab8f593dabcd62b3571639d624e65152ab8f530c359f0861d8"
       "07ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
       "5af90bbf74a35be6b40b8eedf2785e42874d"},
      {"A.1 #1", zeros32, "000000000000000000000000", 0, "",
       "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
       "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586"},
      {"A.1 #2", zeros32, "000000000000000000000000", 1, "",
       "9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
       "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<unsigned char> key = FromHex(c.key), nonce = FromHex(c.nonce),
                                     expected = FromHex(c.expected);
    ASSERT_EQ(32u, key.size());
    ASSERT_EQ(12u, nonce.size());
    std::vector<unsigned char> out(expected.size());
    PlatformChaCha20(key.data(), nonce.data(), c.counter, out.data(), out.size());
    for (std::size_t i = 0; i < c.plaintext.size(); ++i) {
      out[i] = static_cast<unsigned char>(out[i] ^ static_cast<unsigned char>(c.plaintext[i]));
    }
    EXPECT_EQ(expected, out);
  }
}

// A whole refill comes from the code for eight blocks at once; it must give
// what the blocks one by one give (the code the vectors above hold).
TEST(ChaCha20, AWholeRefillIsItsBlocksOneByOne) {
  unsigned char key[32], nonce[12] = {};
  for (unsigned i = 0; i < 32; ++i) key[i] = static_cast<unsigned char>(0xa0 + i);
  std::vector<unsigned char> whole(kRandomStreamSize), blocks(kRandomStreamSize);
  PlatformChaCha20(key, nonce, 0, whole.data(), whole.size());
  for (std::uint32_t block = 0; block < kRandomStreamSize / 64; ++block) {
    PlatformChaCha20(key, nonce, block, blocks.data() + 64 * block, 64);
  }
  EXPECT_EQ(blocks, whole);
}

// A refill is the key stream under the stream's first 32 bytes (zero nonce,
// from block 0), and the next refill is keyed by the first 32 bytes of it.
TEST(ChaCha20, ARefillStreamsUnderItsKeyAndKeysTheNextOne) {
  std::vector<unsigned char> stream(kRandomStreamSize, 0);
  for (unsigned i = 0; i < 32; ++i) stream[i] = static_cast<unsigned char>(i * 7 + 1);
  for (int refill = 0; refill < 2; ++refill) {
    SCOPED_TRACE(refill);
    const std::vector<unsigned char> key(stream.begin(), stream.begin() + 32);
    const unsigned char nonce[12] = {};
    std::vector<unsigned char> expected(kRandomStreamSize);
    PlatformChaCha20(key.data(), nonce, 0, expected.data(), expected.size());
    // Whatever the rest of the stream held is replaced.
    std::memset(stream.data() + 32, 0x5c, stream.size() - 32);
    ASSERT_TRUE(Quarn::internal::PlatformStreamRefill(stream.data(), stream.size()));
    EXPECT_EQ(expected, stream);
    EXPECT_FALSE(Contains(stream.data(), stream.size(), key.data(), key.size()));
  }
}
#endif  // !defined(_WIN32)

// Draws of every size around the buffer's: every byte written (no 16-byte
// run of zeros), and no 16 bytes twice across all of them.
TEST(RandomBytes, DrawsOfEverySizeAreWholeAndDistinct) {
  const std::size_t sizes[] = {1,  7,   8,   15, 16, kRandomBufferSize - 1, kRandomBufferSize,
                               kRandomBufferSize + 1, 3 * kRandomBufferSize + 5, 16, 0};
  std::set<std::string> blocks;
  const unsigned char zeros[16] = {};
  for (int round = 0; round < 3; ++round) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(std::to_string(size) + " bytes");
      std::vector<unsigned char> out(size + 1, 0);
      out[size] = 0xee;  // beyond the draw
      ASSERT_TRUE(RandomBytes(out.data(), size));
      EXPECT_EQ(0xee, out[size]);
      for (std::size_t at = 0; at + 16 <= size; at += 16) {
        EXPECT_NE(0, std::memcmp(out.data() + at, zeros, 16)) << "at " << at;
        EXPECT_TRUE(blocks.insert(std::string(reinterpret_cast<const char*>(out.data() + at), 16)).second)
            << "16 bytes drawn twice, at " << at;
      }
    }
  }
}

// What a thread's state keeps: neither the bytes it handed out nor, after a
// refill, the key that streamed them.
TEST(RandomBytes, TheSlotKeepsNothingItHandedOutNorAnOldKey) {
  unsigned char first[16];
  ASSERT_TRUE(RandomBytes(first, sizeof first));  // the process's first may come from the system
  ASSERT_TRUE(RandomBytes(first, sizeof first));
  const RandomSlot* const slot =
      static_cast<const RandomSlot*>(Quarn::internal::PlatformThreadPointer());
  ASSERT_NE(nullptr, slot);
  const unsigned char* const memory = reinterpret_cast<const unsigned char*>(slot);
  EXPECT_FALSE(Contains(memory, sizeof *slot, first, sizeof first));

  unsigned char oldKey[32];
  std::memcpy(oldKey, slot->stream, sizeof oldKey);
  std::vector<unsigned char> drawn(kRandomBufferSize);  // at least one refill
  ASSERT_TRUE(RandomBytes(drawn.data(), drawn.size()));
  EXPECT_FALSE(Contains(memory, sizeof *slot, oldKey, sizeof oldKey));
  for (std::size_t at = 0; at + 16 <= drawn.size(); at += 16) {
    ASSERT_FALSE(Contains(memory, sizeof *slot, drawn.data() + at, 16)) << "at " << at;
  }
}

#if !defined(_WIN32)
// Each kind of child reads an epoch that its parent never read, greater
// than the parent's, and the same on every read; so does its own child (made
// the same way), whose epoch differs from both. A child that runs no fork
// handlers can tell only where the system wipes pages in a child.
TEST(ForkEpoch, EveryKindOfChildReadsANewEpoch) {
  const bool wipes = quarn_test::SystemWipesPagesOnFork();
  const std::uint64_t parent = ForkEpoch();
  ASSERT_NE(0u, parent);
  EXPECT_EQ(parent, ForkEpoch());
  for (const quarn_test::SpawnWay& way : quarn_test::kSpawnWays) {
    SCOPED_TRACE(way.name);
    if (!way.runsHandlers && !wipes) {
      std::printf("skipped for %s: this system keeps wiped-on-fork pages in a child\n", way.name);
      continue;
    }
    const pid_t child = way.spawn();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::uint64_t mine = ForkEpoch();
      if (mine <= parent || mine != ForkEpoch()) _exit(1);
      const pid_t grandchild = way.spawn();
      if (grandchild == 0) {
        const std::uint64_t its = ForkEpoch();
        _exit(its > mine && its != parent && its == ForkEpoch() ? 0 : 1);
      }
      int status = 0;
      const bool ok = grandchild > 0 && waitpid(grandchild, &status, 0) == grandchild &&
                      WIFEXITED(status) && WEXITSTATUS(status) == 0;
      _exit(ok && ForkEpoch() == mine ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(parent, ForkEpoch());
  }
}
#endif

}  // namespace
