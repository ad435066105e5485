// Every implementation of the key text forms (each row of the dispatch
// table the processor supports, and the public functions themselves,
// KeyFormImplementations.h) on both forms together: exact texts, round trips,
// the same answers as the portable implementation, and the readings of texts
// of known length. The suite is instantiated here over every row; the tests of
// each form alone are in KeyFormHyphenated_test.cpp and KeyFormBase64_test.cpp.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "identity/KeyFormImplementations.h"
#include "testing/Base64Encode.h"
#include "testing/KeyFormVectors.h"

namespace {

using quarn_test::Forms;
using quarn_test::KeyFormImplementationTest;
using quarn_test::kBase64Alphabet;
using quarn_test::Param;
using quarn_test::Params;

using quarn_test::Key;
using quarn_test::kVectors;
using quarn_test::Vector;

using Quarn::internal::TextRead;

TEST_P(KeyFormImplementationTest, ExactTexts) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.hyphenated);
    char text[37];
    forms().writeHyphenated(v.key.data(), text);
    EXPECT_STREQ(v.hyphenated, text);
    char base64[23];
    forms().writeBase64(v.key.data(), base64);
    EXPECT_STREQ(v.base64, base64);
    unsigned char key[16];
    ASSERT_TRUE(forms().readHyphenated(v.hyphenated, key));
    EXPECT_EQ(v.key, Key(key, key + 16));
    ASSERT_TRUE(forms().readBase64(v.base64, key));
    EXPECT_EQ(v.key, Key(key, key + 16));
  }
}

// The whole readings and writings give the same answers as the portable
// implementation: random keys written and read back, and a table of texts.
TEST_P(KeyFormImplementationTest, AnswersAsThePortableOneDoes) {
  struct Answers {
    std::vector<std::string> texts;
    std::vector<int> accepted;
    std::vector<std::string> keys;
  };
  const char* const inputs[] = {
      "AwIBAAcGBQQLCgkIDw4NDA", "AwIBAAcGBQQLCgkIDw4NDB", "AwIB AAcGBQQLCgkIDw4NDA",
      "AwIBAAcGBQQLCgkI\x80w4NDA", "/////////////////////w", "AAAAAAAAAAAAAAAAAAAA==", "short",
  };
  const auto run = [&inputs](const Forms& forms) {
    Answers a;
    std::mt19937 engine(3);
    for (int round = 0; round < 500; ++round) {
      unsigned char key[16];
      for (unsigned char& b : key) b = static_cast<unsigned char>(engine());
      char text[37], base64[23];
      forms.writeHyphenated(key, text);
      forms.writeBase64(key, base64);
      a.texts.push_back(std::string(text) + " " + base64);
      unsigned char back[16] = {};
      a.accepted.push_back(forms.readBase64(base64, back));
      a.keys.emplace_back(reinterpret_cast<char*>(back), 16);
      a.accepted.push_back(forms.readHyphenated(text, back));
      a.keys.emplace_back(reinterpret_cast<char*>(back), 16);
    }
    for (const char* input : inputs) {
      unsigned char back[16] = {};
      a.accepted.push_back(forms.readBase64(input, back));
      a.keys.emplace_back(reinterpret_cast<char*>(back), 16);
    }
    return a;
  };
  const Answers expected = run(portable());
  const Answers answers = run(forms());
  EXPECT_EQ(expected.texts, answers.texts);
  EXPECT_EQ(expected.accepted, answers.accepted);
  EXPECT_EQ(expected.keys, answers.keys);
  EXPECT_EQ(std::vector<int>({1, 0, 0, 0, 1, 0, 0}),
            std::vector<int>(answers.accepted.end() - 7, answers.accepted.end()));
}

TEST_P(KeyFormImplementationTest, RoundTripsOfRandomKeys) {
  std::mt19937 random(12345);
  for (int n = 0; n < 20000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    char text[37];
    char base64[23];
    unsigned char back[16];
    forms().writeHyphenated(key, text);
    ASSERT_TRUE(forms().readHyphenated(text, back));
    ASSERT_EQ(0, std::memcmp(key, back, 16)) << text;
    forms().writeBase64(key, base64);
    ASSERT_TRUE(forms().readBase64(base64, back));
    ASSERT_EQ(0, std::memcmp(key, back, 16)) << base64;
    ASSERT_TRUE(std::strchr("AQgw", base64[21]) != nullptr) << base64;
  }
}

// The canonical forms, written out from their definition.
bool IsCanonical(const std::string& text) {
  const auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  };
  if (text.size() == 36) {
    for (std::size_t i = 0; i < 36; ++i) {
      const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
      if (hyphen ? text[i] != '-' : !isHex(text[i])) return false;
    }
    return true;
  }
  if (text.size() != 22) return false;
  for (char c : text) {
    if (c == '\0' || std::strchr(kBase64Alphabet, c) == nullptr) return false;
  }
  return std::strchr("AQgw", text[21]) != nullptr;
}

// The reading of a text of known length, in a heap block of exactly its size
// with no terminator: the key the zero-terminated reading gives for the same
// characters, nothing read past them, and kCanonicalKey exactly for the
// canonical forms. Canonical texts with a few characters replaced by ones the
// readings treat specially, zero among them.
TEST_P(KeyFormImplementationTest, ReadsTextsOfKnownLength) {
  std::mt19937 random(29);
  const char kReplacements[] = " \t\n+-x0fFAQgw=/\x80";
  for (int n = 0; n < 40000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    char hyphenated[37], base64[23];
    Quarn::KeyToString(key, hyphenated);
    Quarn::KeyToBase64(key, base64);
    std::string text = n % 2 == 0 ? std::string(hyphenated) : std::string(base64);
    if (n % 3 == 0) {
      for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const int changes = static_cast<int>(random() % 3);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = random() % text.size();
      text[at] = random() % 16 == 0 ? '\0' : kReplacements[random() % (sizeof kReplacements - 1)];
    }
    SCOPED_TRACE("text \"" + text + "\"");
    // The zero-terminated reading of the characters up to the first zero, as
    // the public functions see them; a text that ends early is rejected.
    unsigned char expected[16];
    std::memset(expected, 0x5a, sizeof expected);
    const bool terminated = text.find('\0') == std::string::npos;
    const bool accepted = terminated && (text.size() == 22 ? forms().readBase64(text.c_str(), expected)
                                                           : forms().readHyphenated(text.c_str(), expected));
    const std::unique_ptr<char[]> block(new char[text.size()]);
    std::memcpy(block.get(), text.data(), text.size());
    unsigned char read[16];
    std::memset(read, 0x5a, sizeof read);
    const TextRead result = forms().readText(block.get(), text.size(), read);
    if (terminated) {
      ASSERT_EQ(accepted, result != TextRead::kRejected);
      if (accepted) {
        ASSERT_EQ(Key(expected, expected + 16), Key(read, read + 16));
      }
    }
    ASSERT_EQ(IsCanonical(text), result == TextRead::kCanonicalKey);
  }
}

TEST_P(KeyFormImplementationTest, ReadingOfKnownLengthRejectsAZeroAnywhere) {
  // Canonical texts, one with other separators and one with white space (so
  // that the direct and the general readings both see the zero), each with a
  // zero at every position in turn.
  const std::string texts[] = {"00010203-0405-0607-0809-0a0b0c0d0e0f",
                               "00010203+0405+0607+0809+0a0b0c0d0e0f",
                               " 0010203-0405-0607-0809-0a0b0c0d0e0f", "AwIBAAcGBQQLCgkIDw4NDA",
                               "AwIBAAcGBQQLCgkIDw    "};
  for (const std::string& text : texts) {
    for (std::size_t at = 0; at < text.size(); ++at) {
      std::string zero = text;
      zero[at] = '\0';
      SCOPED_TRACE(text + ", zero at " + std::to_string(at));
      unsigned char key[16];
      EXPECT_EQ(forms().readText(zero.data(), zero.size(), key), TextRead::kRejected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, KeyFormImplementationTest, ::testing::ValuesIn(Params()),
                         [](const ::testing::TestParamInfo<Param>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
