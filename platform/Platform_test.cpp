// The platform layer's promises that hold on every system: MD5 and SHA-1
// give the standard digests, however the input is split, the random sources
// fill the whole buffer, and the byte-order helpers read and write the
// orders they name.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/Platform.h"

namespace {

using namespace Quarn::internal;

std::string Hex(const unsigned char* bytes, std::size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

TEST(PlatformMd5, GivesTheStandardDigests) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    unsigned char digest[16] = {};
    ASSERT_TRUE(PlatformMd5(c.text, std::strlen(c.text), digest));
    EXPECT_EQ(c.digest, Hex(digest, sizeof digest));
  }
}

// Each text hashed whole as `data`, whole as `head`, and split at every
// point between the two.
TEST(PlatformDigest, GivesTheStandardDigestsOfHeadThenData) {
  struct Case {
    DigestKind kind;
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {DigestKind::kSha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {DigestKind::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {DigestKind::kSha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {DigestKind::kSha1, "The quick brown fox jumps over the lazy dog",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      {DigestKind::kMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {DigestKind::kMd5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {DigestKind::kMd5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  };
  for (const Case& c : cases) {
    const std::size_t size = std::strlen(c.text);
    for (std::size_t split = 0; split <= size; ++split) {
      SCOPED_TRACE(std::string(c.text) + " split at " + std::to_string(split));
      unsigned char digest[20] = {};
      ASSERT_TRUE(PlatformDigest(c.kind, c.text, split, c.text + split, size - split, digest));
      EXPECT_EQ(c.digest, Hex(digest, kDigestSize[static_cast<int>(c.kind)]));
    }
  }
}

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
  const unsigned char bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  EXPECT_EQ(0x0201u, LoadLittle16(bytes));
  EXPECT_EQ(0x04030201u, LoadLittle32(bytes));
  EXPECT_EQ(0x8807060504030201ull, LoadLittle64(bytes));
  EXPECT_EQ(0x01020304u, LoadBig32(bytes));
  EXPECT_EQ(0x05060788u, LoadBig32(bytes + 4));

  unsigned char out[8] = {};
  StoreLittle64(out, 0x8807060504030201ull);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
  std::memset(out, 0, sizeof out);
  StoreBig32(out + 4, 0x05060788u);
  StoreLittle32(out, 0x04030201u);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
}

}  // namespace
