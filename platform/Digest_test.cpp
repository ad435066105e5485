// MD5 and SHA-1 as the platform computes them: the standards' own examples
// (RFC 1321's suite, FIPS 180's messages, a million 'a'), whole and split
// between the head and the data, and Python's hashlib over random inputs of
// every length around the 64-byte blocks and their padding.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/Digest.h"
#if !defined(_WIN32)
#include "testing/PythonOracle.h"
#endif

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

std::string DigestOf(DigestKind kind, const std::string& text, std::size_t split) {
  unsigned char digest[20] = {};
  if (!PlatformDigest(kind, text.data(), split, text.data() + split, text.size() - split, digest)) {
    return "refused";
  }
  return Hex(digest, kDigestSize[static_cast<int>(kind)]);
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
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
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
// point between the two (the million 'a' at a few points only).
TEST(PlatformDigest, GivesTheStandardDigestsOfHeadThenData) {
  struct Case {
    DigestKind kind;
    std::string text;
    const char* digest;
  };
  const std::string million(1000000, 'a');
  const Case cases[] = {
      {DigestKind::kSha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {DigestKind::kSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {DigestKind::kSha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {DigestKind::kSha1,
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmn"
       "opqrsmnopqrstnopqrstu",
       "a49b2446a02c645bf419f995b67091253a04a259"},
      {DigestKind::kSha1, "The quick brown fox jumps over the lazy dog",
       "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      {DigestKind::kSha1, million, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {DigestKind::kMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {DigestKind::kMd5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {DigestKind::kMd5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {DigestKind::kMd5, million, "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    const std::size_t size = c.text.size();
    std::vector<std::size_t> splits;
    if (size < 1000) {
      for (std::size_t split = 0; split <= size; ++split) splits.push_back(split);
    } else {
      splits = {0, 1, 63, 64, 65, size / 2, size - 1, size};
    }
    for (const std::size_t split : splits) {
      SCOPED_TRACE(c.text.substr(0, 60) + " (" + std::to_string(size) + " bytes) split at " +
                   std::to_string(split));
      EXPECT_EQ(c.digest, DigestOf(c.kind, c.text, split));
    }
  }
}

#if !defined(_WIN32)
// Each line: the input's bytes in hex ("-" when empty); prints its MD5 and
// SHA-1.
constexpr char kHashlibScript[] = R"(import sys, hashlib
for line in open(sys.argv[1]):
    data = line.strip()
    data = b'' if data == '-' else bytes.fromhex(data)
    print(hashlib.md5(data).hexdigest(), hashlib.sha1(data).hexdigest())
)";

// Every length from 0 to 300 (each padding case of one to five blocks) and
// a few long ones, random bytes split at a random point.
TEST(PlatformDigest, AgreesWithPythonsHashlibOnRandomInputs) {
  if (!quarn_test::HavePython()) GTEST_SKIP() << "python3 is not installed";
  std::mt19937_64 random(20270101);
  std::vector<std::string> inputs;
  for (std::size_t size = 0; size <= 300; ++size) inputs.emplace_back(size, '\0');
  for (const std::size_t size : {1000u, 4095u, 4096u, 65537u}) inputs.emplace_back(size, '\0');
  std::string lines;
  for (std::string& input : inputs) {
    for (char& c : input) c = static_cast<char>(random() & 0xff);
    lines += input.empty() ? std::string("-") : Hex(reinterpret_cast<const unsigned char*>(
                                                        input.data()),
                                                    input.size());
    lines += '\n';
  }
  const quarn_test::PythonAnswer answer = quarn_test::RunPython(kHashlibScript, lines);
  ASSERT_TRUE(answer.started);
  EXPECT_EQ(answer.status, 0);
  ASSERT_EQ(answer.lines.size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string& input = inputs[i];
    const std::size_t split = input.empty() ? 0 : random() % (input.size() + 1);
    SCOPED_TRACE(std::to_string(input.size()) + " bytes split at " + std::to_string(split));
    EXPECT_EQ(answer.lines[i], DigestOf(DigestKind::kMd5, input, split) + " " +
                                   DigestOf(DigestKind::kSha1, input, split));
  }
}
#endif

}  // namespace
