// The three text forms through the library's exported functions: exact
// vectors, the null constants, the four-integer form's round trip and null
// texts. Acceptance rules, round trips and the literal "%2hx" reading run over
// every implementation in the suite of KeyFormImplementations.h.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include "testing/InlineTextForms.h"
#include "testing/KeyFormVectors.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using quarn_test::Filled;
using quarn_test::Key;
using quarn_test::kVectors;
using quarn_test::Vector;

// Each kind of unit's text functions (testing/InlineTextForms.h) beside the
// library's own.
class InlineTextForms : public ::testing::TestWithParam<quarn_test::TextForms> {
 protected:
  void SetUp() override {
    if (!GetParam().runs()) GTEST_SKIP() << GetParam().name << ": this processor lacks its set";
  }
  const quarn_test::TextForms& forms() const { return GetParam(); }
  const quarn_test::TextForms library_ = quarn_test::TextFormsLibrary();
};

// The writings give the library's texts: the exact vectors, then random keys
// against the library's functions, every byte of the buffer compared.
TEST_P(InlineTextForms, WritingsWriteTheLibrarysTexts) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.hyphenated);
    char text[37] = {}, base64[23] = {};
    forms().keyToString(v.key.data(), text);
    EXPECT_EQ(0, std::memcmp(v.hyphenated, text, sizeof text));
    forms().keyToBase64(v.key.data(), base64);
    EXPECT_EQ(0, std::memcmp(v.base64, base64, sizeof base64));
  }
  std::mt19937 random(41);
  for (int n = 0; n < 10000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    char text[37], expected[37], base64[23], expectedBase64[23];
    std::memset(text, 0x5a, sizeof text);
    std::memset(base64, 0x5a, sizeof base64);
    forms().keyToString(key, text);
    library_.keyToString(key, expected);
    ASSERT_EQ(0, std::memcmp(expected, text, sizeof text)) << expected;
    forms().keyToBase64(key, base64);
    library_.keyToBase64(key, expectedBase64);
    ASSERT_EQ(0, std::memcmp(expectedBase64, base64, sizeof base64)) << expectedBase64;
  }
}

// KeyFromString gives the library's answer and leaves the key as the library
// leaves it, for plain texts, texts the general reading takes or rejects
// (stored fields kept), and every shorter text: each sits at the end of a
// heap block of exactly its size with its terminator, so that
// AddressSanitizer sees any read past the terminator.
TEST_P(InlineTextForms, KeyFromStringAnswersAsTheLibraryDoes) {
  const std::string canonical = "00010203-0405-0607-0809-0a0b0c0d0e0f";
  std::vector<std::string> texts = {
      canonical,
      "FFFFFFFF-ABCD-EF01-2345-6789ABCDEFab",      // upper and mixed case
      "00010203x0405y0607z0809w0a0b0c0d0e0f",      // anything where the hyphens stand
      canonical + " and more",                      // what follows is ignored
      " 0010203-0405-0607-0809-0a0b0c0d0e0f",      // white space: the general reading
      "+1010203-0405-0607-0809-0a0b0c0d0e0f",      // a sign
      "00010203-0405-0607-0809-0a0b0c0d0e0g",      // no digit in the last field
      "00010203-04g5-0607-0809-0a0b0c0d0e0f",      // a failing field keeps those before
      "00010203-0405-0607-0809-0a0b0c0d0e0f\xff",  // a byte past the 36th
      "0001\x80" "203-0405-0607-0809-0a0b0c0d0e0f",  // a byte of 0x80 among the digits
      "00010203-0405-0607-0809-0a0b0c0d0e 1",      // the general reading past 36
  };
  for (std::size_t n = 0; n < 36; ++n) texts.push_back(canonical.substr(0, n));
  for (const std::string& text : texts) {
    SCOPED_TRACE("\"" + text + "\"");
    const std::unique_ptr<char[]> block(new char[text.size() + 1]);
    std::memcpy(block.get(), text.c_str(), text.size() + 1);
    unsigned char key[16], expected[16];
    std::memset(key, 0x5a, sizeof key);
    std::memset(expected, 0x5a, sizeof expected);
    const bool read = forms().keyFromString(block.get(), key);
    EXPECT_EQ(library_.keyFromString(text.c_str(), expected), read);
    EXPECT_EQ(Key(expected, expected + 16), Key(key, key + 16));
  }
  unsigned char key[16];
  std::memset(key, 0x5a, sizeof key);
  EXPECT_FALSE(forms().keyFromString(nullptr, key));
  EXPECT_EQ(Filled(0x5a), Key(key, key + 16));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, InlineTextForms,
                         ::testing::ValuesIn(quarn_test::AllTextForms()),
                         [](const ::testing::TestParamInfo<quarn_test::TextForms>& param) {
                           return std::string(param.param.name);
                         });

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
