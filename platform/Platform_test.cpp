// The platform layer's promises that hold on every system: MD5 gives the
// standard digests, the random source fills the whole buffer, and the
// byte-order helpers read and write the orders they name.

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

TEST(PlatformRandomBytes, FillTheWholeBuffer) {
  std::vector<unsigned char> first(4096, 0), second(4096, 0);
  ASSERT_TRUE(PlatformRandomBytes(first.data(), first.size()));
  ASSERT_TRUE(PlatformRandomBytes(second.data(), second.size()));
  EXPECT_NE(first, second);
  // Every 64-byte block received bytes, the last included.
  for (std::size_t block = 0; block < first.size(); block += 64) {
    bool any = false;
    for (std::size_t i = block; i < block + 64; ++i) any = any || first[i] != 0;
    EXPECT_TRUE(any) << "block at " << block;
  }
}

TEST(ByteOrder, LoadsAndStoresInTheOrderTheyName) {
  const unsigned char bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  EXPECT_EQ(0x0201u, LoadLittle16(bytes));
  EXPECT_EQ(0x04030201u, LoadLittle32(bytes));
  EXPECT_EQ(0x8807060504030201ull, LoadLittle64(bytes));
  EXPECT_EQ(0x01020304u, LoadBig32(bytes));
  EXPECT_EQ(0x0102030405060788ull, LoadBig64(bytes));

  unsigned char out[8] = {};
  StoreLittle64(out, 0x8807060504030201ull);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
  std::memset(out, 0, sizeof out);
  StoreBig32(out + 4, 0x05060788u);
  StoreLittle32(out, 0x04030201u);
  EXPECT_EQ(0, std::memcmp(out, bytes, 8));
  StoreLittle16(out, 0xbbaa);
  EXPECT_EQ(0xaa, out[0]);
  EXPECT_EQ(0xbb, out[1]);
}

}  // namespace
