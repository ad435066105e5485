// The Base64 form of every implementation (KeyFormImplementations.h): every
// byte at every position of the direct reading, the writing against the
// general encoding, acceptance rules and white space.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "identity/KeyFormImplementations.h"
#include "testing/Base64Encode.h"
#include "testing/KeyFormVectors.h"

namespace {

using Quarn::internal::Base64Decode;
using Quarn::internal::PlainReading;
using quarn_test::Base64Encode;
using quarn_test::kBase64Alphabet;
using quarn_test::KeyFormImplementationTest;

using quarn_test::Counting;
using quarn_test::Filled;
using quarn_test::Key;

// Every byte value at every position of a Base64 text: the direct reading
// accepts exactly the alphabet, rejects set leftover bits of the last
// character, agrees with the general decoding on the key, and leaves the
// key untouched otherwise.
TEST_P(KeyFormImplementationTest, ReadsExactlyTheBase64Alphabet) {
  const std::string alphabet = kBase64Alphabet;
  const char base[] = "AwIBAAcGBQQLCgkIDw4+/A";
  for (int at = 0; at < 22; ++at) {
    for (int c = 0; c < 256; ++c) {
      unsigned char text[22];
      std::memcpy(text, base, 22);
      text[at] = static_cast<unsigned char>(c);
      const std::size_t index = alphabet.find(static_cast<char>(c));
      const bool inAlphabet = c != 0 && index != std::string::npos;
      const PlainReading expected = !inAlphabet                              ? PlainReading::kUnusual
                                    : (at == 21 && (index & 0x0f) != 0) ? PlainReading::kRejected
                                                                        : PlainReading::kKey;
      unsigned char key[16];
      std::memset(key, 0x5a, sizeof key);
      ASSERT_EQ(expected, plain().base64(text, key)) << at << " " << c;
      unsigned char want[16];
      std::memset(want, 0x5a, sizeof want);
      if (expected == PlainReading::kKey) {
        // The general decoder on the same text and its padding.
        char padded[25] = {};
        std::memcpy(padded, text, 22);
        padded[22] = padded[23] = '=';
        unsigned char work[17] = {};
        ASSERT_EQ(16, Base64Decode(padded, work, sizeof work)) << at << " " << c;
        for (int i = 0; i < 16; ++i) want[i] = work[(i & ~3) + 3 - (i & 3)];
      }
      ASSERT_EQ(0, std::memcmp(want, key, 16)) << at << " " << c;
    }
  }
}

// The Base64 form against the general encoding of the key with each group
// of four reversed, and read back by the whole reading.
TEST_P(KeyFormImplementationTest, WritesBase64AsTheGeneralEncodingDoes) {
  std::mt19937 engine(11);
  for (int round = 0; round < 2000; ++round) {
    unsigned char key[16], reversed[16];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(engine());
    for (int i = 0; i < 16; ++i) reversed[i] = key[(i & ~3) + 3 - (i & 3)];
    char general[25];
    ASSERT_EQ(24, Base64Encode(reversed, 16, general, sizeof general));
    char form[23];
    std::memset(form, 'x', sizeof form);
    forms().writeBase64(key, form);
    ASSERT_EQ(std::string(general, 22), std::string(form));
    char publicForm[23];
    Quarn::KeyToBase64(key, publicForm);
    ASSERT_STREQ(form, publicForm);
    unsigned char back[16] = {};
    ASSERT_TRUE(forms().readBase64(form, back));
    ASSERT_EQ(0, std::memcmp(key, back, 16));
  }
}

// Acceptance of Base64 texts. A rejected text leaves the key untouched
// (the sentinel 0x5a in every byte).
struct Base64Case {
  std::string text;
  bool accepted;
  Key key;  // when accepted
};

TEST_P(KeyFormImplementationTest, Base64Acceptance) {
  const Key counting = Counting();
  Key byte12 = counting;
  byte12[12] = 0x0d;
  const Base64Case cases[] = {
      {"AwIBAAcGBQQLCgkIDw4NDA", true, counting},
      {"AwIBAAcGBQQLCgkIDw4NDQ", true, byte12},
      {"AwIBAAcGBQQLCgkIDw4NDB", false, {}},  // leftover bits set
      {"AwIBAAcGBQQLCgkIDw4NDA and more", true, counting},
      {"AwIBAAcGBQQLCgkIDw4NDAtrailing!", true, counting},
      {"AAAAAAAAAAAAAAAAAAAA==", false, {}},
      {"AAAAAAAAAAAAAAAAAAA=AA", false, {}},
      {"=AAAAAAAAAAAAAAAAAAAAA", false, {}},
      {"AwIBAAcGBQQLCgkIDw4ND-", false, {}},
      {"AwIBAAcGBQQLCgkI\x80w4NDA", false, {}},
      {"AwIBAAcGBQQLCgkI\xa0w4NDA", false, {}},
      {"AwIBAAcGBQQLCgkIDw4ND", false, {}},  // 21 characters
      {"", false, {}},
      {"AwIB AAcGBQQLCgkIDw4NDA", false, {}},  // 21 significant characters
      {"    AAAAAAAAAAAAAAAAAA", true, Filled(0)},
      {"AAAAAAAAAAAAAAAAAAAAA ", false, {}},  // 21 significant characters
      {"AAAAAAAAAAAAAAAAAAA   ", false, {}},  // 19 significant characters
      {"                      ", false, {}},
  };
  for (const Base64Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    unsigned char key[16];
    std::memset(key, 0x5a, sizeof key);
    const bool accepted = forms().readBase64(c.text.c_str(), key);
    EXPECT_EQ(c.accepted, accepted);
    if (!c.accepted) {
      EXPECT_EQ(Filled(0x5a), Key(key, key + 16)) << "a rejected text changed the key";
    } else if (!c.key.empty()) {
      EXPECT_EQ(c.key, Key(key, key + 16));
    }
  }
}

TEST_P(KeyFormImplementationTest, Base64WhiteSpaceLeavesMissingBytesZero) {
  // 18 significant characters among the 22 give 13 bytes; the key bytes
  // they do not give are zero, as if the missing characters were 'A'.
  unsigned char key[16];
  std::memset(key, 0x5a, sizeof key);
  ASSERT_TRUE(forms().readBase64("AwIBAAcG BQQL\tCgkIDw\n ", key));
  unsigned char padded[16];
  ASSERT_TRUE(forms().readBase64("AwIBAAcGBQQLCgkIDwAAAA", padded));
  EXPECT_EQ(Key(padded, padded + 16), Key(key, key + 16));
  EXPECT_EQ(0, key[12]);  // work byte 15, which no character gave
}

}  // namespace
