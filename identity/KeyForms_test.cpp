// The three text forms through the library's exported functions: exact
// vectors, the null constants, the four-integer form's round trip and null
// texts. Acceptance rules, round trips and the literal "%2hx" reading run over
// every implementation in KeyFormImplementations_test.cpp.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include "testing/InlineTextForms.h"
#include "testing/KeyFormVectors.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

using quarn_test::Filled;
using quarn_test::Key;
using quarn_test::kVectors;
using quarn_test::Vector;

// The writings a unit compiled for AVX-512 inlines give the library's texts:
// the exact vectors, then random keys against the library's functions.
TEST(KeyForms, InlineWritingsWriteTheLibrarysTexts) {
#if defined(QUARN_TEST_INLINE_TEXT)
  if (!quarn_test::InlineTextFormsRun()) GTEST_SKIP() << "this processor lacks AVX-512 VBMI";
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.hyphenated);
    char text[37] = {}, base64[23] = {};
    quarn_test::InlineKeyToString(v.key.data(), text);
    EXPECT_EQ(0, std::memcmp(v.hyphenated, text, sizeof text));
    quarn_test::InlineKeyToBase64(v.key.data(), base64);
    EXPECT_EQ(0, std::memcmp(v.base64, base64, sizeof base64));
  }
  std::mt19937 random(41);
  for (int n = 0; n < 10000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    char text[37], expected[37], base64[23], expectedBase64[23];
    std::memset(text, 0x5a, sizeof text);
    std::memset(base64, 0x5a, sizeof base64);
    quarn_test::InlineKeyToString(key, text);
    Quarn::KeyToString(key, expected);
    ASSERT_EQ(0, std::memcmp(expected, text, sizeof text)) << expected;
    quarn_test::InlineKeyToBase64(key, base64);
    Quarn::KeyToBase64(key, expectedBase64);
    ASSERT_EQ(0, std::memcmp(expectedBase64, base64, sizeof base64)) << expectedBase64;
  }
#else
  GTEST_SKIP() << "this build holds no inline forms (they need GCC or Clang on x86-64)";
#endif
}

TEST(KeyForms, ExactVectors) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.hyphenated);
    char text[37];
    Quarn::KeyToString(v.key.data(), text);
    EXPECT_STREQ(v.hyphenated, text);
    char base64[23];
    Quarn::KeyToBase64(v.key.data(), base64);
    EXPECT_STREQ(v.base64, base64);
    int ints[4];
    Quarn::KeyToInts(v.key.data(), ints);
    EXPECT_EQ(0, std::memcmp(v.ints, ints, sizeof ints));

    unsigned char key[16];
    ASSERT_TRUE(Quarn::KeyFromString(v.hyphenated, key));
    EXPECT_EQ(v.key, Key(key, key + 16));
    ASSERT_TRUE(Quarn::KeyFromBase64(v.base64, key));
    EXPECT_EQ(v.key, Key(key, key + 16));
    ASSERT_TRUE(Quarn::KeyFromInts(v.ints, key));
    EXPECT_EQ(v.key, Key(key, key + 16));
  }
}

TEST(KeyForms, NullConstantsMapOntoEachOther) {
  EXPECT_EQ(Filled(0), Key(Quarn::NullKey, Quarn::NullKey + 16));
  EXPECT_STREQ(kVectors[0].hyphenated, Quarn::NullStringKey);
  EXPECT_STREQ(kVectors[0].base64, Quarn::NullBase64Key);
  EXPECT_EQ(0, std::memcmp(kVectors[0].ints, Quarn::NullIntKey, sizeof Quarn::NullIntKey));
}

TEST(KeyForms, IntsRoundTripsOfRandomKeys) {
  std::mt19937 random(12345);
  for (int n = 0; n < 20000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    int ints[4];
    unsigned char back[16];
    Quarn::KeyToInts(key, ints);
    ASSERT_TRUE(Quarn::KeyFromInts(ints, back));
    ASSERT_EQ(0, std::memcmp(key, back, 16));
  }
}

// A null text is bad input: rejected, with the key untouched.
TEST(KeyForms, NullTextIsRejected) {
  unsigned char key[16];
  std::memset(key, 0x5a, sizeof key);
  EXPECT_FALSE(Quarn::KeyFromString(nullptr, key));
  EXPECT_EQ(Filled(0x5a), Key(key, key + 16));
  EXPECT_FALSE(Quarn::KeyFromBase64(nullptr, key));
  EXPECT_EQ(Filled(0x5a), Key(key, key + 16));
}

}  // namespace
