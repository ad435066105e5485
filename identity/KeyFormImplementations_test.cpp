// Every implementation of the key text forms (each row of the dispatch
// table the processor supports, and the public functions themselves) on one
// set of cases: exact texts, acceptance rules, every byte at every position
// of the direct readings, round trips, and the hyphenated reading against
// the literal per-field sscanf("%2hx") reading.

#include <gtest/gtest.h>

#include <cstdio>
#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Quarn/Identities.h"
#include "identity/KeyForms.h"
#include "testing/Base64Encode.h"
#include "testing/KeyFormVectors.h"

namespace {

using Quarn::internal::Base64Decode;
using Quarn::internal::KeyFormImplementation;
using Quarn::internal::PlainReading;
using Quarn::internal::PlainReadings;
using quarn_test::Base64Encode;
using quarn_test::kBase64Alphabet;

using quarn_test::Counting;
using quarn_test::Filled;
using quarn_test::Key;
using quarn_test::KeyOf;
using quarn_test::kVectors;
using quarn_test::Vector;

using Quarn::internal::kToTerminator;
using Quarn::internal::TextRead;

// One parameter of the suite: a row of the dispatch table, or (row null) the
// public functions themselves.
struct Param {
  const char* name;
  const KeyFormImplementation* row;
};

// Every row of the table, whether the processor runs it or not (the suite
// skips those it does not), and the public functions as one more.
std::vector<Param> Params() {
  std::vector<Param> params;
  for (std::size_t i = 0; i < Quarn::internal::kKeyFormImplementationCount; ++i) {
    const KeyFormImplementation& row = *Quarn::internal::kKeyFormImplementations[i];
    params.push_back({row.name, &row});
  }
  params.push_back({"public", nullptr});
  return params;
}

// Each row's operations as the public functions work on a zero-terminated
// text, and the reading of a text of known length.
class Forms {
 public:
  explicit Forms(const KeyFormImplementation* row) : row_(row) {}
  void writeHyphenated(const unsigned char* key, char (&text)[37]) const {
    if (row_ != nullptr) {
      row_->functions.writeHyphenated(key, text);
    } else {
      Quarn::KeyToString(key, text);
    }
  }
  void writeBase64(const unsigned char* key, char (&text)[23]) const {
    if (row_ != nullptr) {
      row_->functions.writeBase64(key, text);
    } else {
      Quarn::KeyToBase64(key, text);
    }
  }
  bool readHyphenated(const char* text, unsigned char (&key)[16]) const {
    return row_ != nullptr ? row_->functions.readTerminatedHyphenated(text, key)
                           : Quarn::KeyFromString(text, key);
  }
  bool readBase64(const char* text, unsigned char (&key)[16]) const {
    return row_ != nullptr ? row_->functions.readTerminatedBase64(text, key)
                           : Quarn::KeyFromBase64(text, key);
  }
  // The reading of exactly `length` characters (22 or 36).
  TextRead readText(const char* text, std::size_t length, unsigned char (&key)[16]) const {
    if (row_ == nullptr) return Quarn::internal::ReadKeyText(text, length, key);
    return length == 22 ? row_->functions.readBase64(text, length, key)
                        : row_->functions.readHyphenated(text, length, key);
  }

 private:
  const KeyFormImplementation* row_;
};

class KeyFormImplementationTest : public ::testing::TestWithParam<Param> {
 protected:
  void SetUp() override {
    if (GetParam().row != nullptr && !GetParam().row->supported()) {
      GTEST_SKIP() << "the row " << GetParam().name
                   << " needs instructions that this processor lacks";
    }
  }
  Forms forms() const { return Forms(GetParam().row); }
  const PlainReadings& plain() const {
    return GetParam().row != nullptr ? GetParam().row->plain
                                     : Quarn::internal::ActiveKeyForms().plain;
  }
  static Forms portable() { return Forms(Quarn::internal::kKeyFormImplementations[0]); }
};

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

// The hyphenated form against the literal formatting, on keys whose nibbles
// cover both ends of the digit and letter ranges.
TEST_P(KeyFormImplementationTest, WritesHyphenatedAsSprintfDoes) {
  std::mt19937 engine(7);
  for (int round = 0; round < 2000; ++round) {
    unsigned char key[16];
    for (int i = 0; i < 16; ++i) {
      key[i] = round < 256 ? static_cast<unsigned char>(round ^ (i * 17))
                           : static_cast<unsigned char>(engine());
    }
    char expected[37];
    std::snprintf(expected, sizeof expected,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", key[0],
                  key[1], key[2], key[3], key[4], key[5], key[6], key[7], key[8], key[9], key[10],
                  key[11], key[12], key[13], key[14], key[15]);
    char text[37];
    std::memset(text, 'x', sizeof text);
    forms().writeHyphenated(key, text);
    ASSERT_STREQ(expected, text);
  }
}

int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Every byte value at every digit position of a hyphenated text: the direct
// reading accepts exactly the hexadecimal digits, gives the bytes they spell
// and leaves the key untouched otherwise.
TEST_P(KeyFormImplementationTest, ReadsExactlyTheHexDigits) {
  const char base[] = "0123456789abcdefABCDEF0a1b2c3d4e";
  const unsigned char kFieldAt[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  for (int at = 0; at < 32; ++at) {
    for (int c = 0; c < 256; ++c) {
      char digits[32];
      std::memcpy(digits, base, 32);
      digits[at] = static_cast<char>(c);
      // The 32 digits laid out as a hyphenated text (hyphens not read).
      unsigned char text[36];
      std::memset(text, '-', sizeof text);
      for (int i = 0; i < 16; ++i) std::memcpy(text + kFieldAt[i], digits + 2 * i, 2);
      const bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      unsigned char key[16];
      std::memset(key, 0x5a, sizeof key);
      ASSERT_EQ(isHex ? PlainReading::kKey : PlainReading::kUnusual,
                plain().hyphenated(text, key))
          << at << " " << c;
      for (int i = 0; i < 16; ++i) {
        const int expected = isHex ? HexValue(digits[2 * i]) * 16 + HexValue(digits[2 * i + 1]) : 0x5a;
        ASSERT_EQ(expected, key[i]) << at << " " << c << " byte " << i;
      }
    }
  }
}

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

// Acceptance of hyphenated texts.
struct StringCase {
  std::string text;
  bool accepted;
  Key key;
};

TEST_P(KeyFormImplementationTest, HyphenatedAcceptance) {
  const Key counting = Counting();
  const StringCase cases[] = {
      {"00010203-0405-0607-0809-0a0b0c0d0e0f", true, counting},
      {"00010203-0405-0607-0809-0A0B0C0D0E0F", true, counting},
      {"00010203+0405x0607Z0809.0a0b0c0d0e0f", true, counting},
      {"000102030405060708090a0b0c0d0e0f0000", true,
       KeyOf({0x00, 0x01, 0x02, 0x03, 0x40, 0x50, 0x07, 0x08, 0x90, 0xa0, 0x0c, 0x0d, 0x0e, 0x0f,
              0, 0})},  // fields are read where they start, hyphens or not
      {"00010203-0405-0607-0809-0a0b0c0d0e0f and more", true, counting},
      {"00010203-0405-0607-0809-0a0b0c0d0e0", false, {}},  // 35 characters
      {"", false, {}},
      {"0001", false, {}},
  };
  for (const StringCase& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    unsigned char key[16];
    std::memset(key, 0x5a, sizeof key);
    EXPECT_EQ(c.accepted, forms().readHyphenated(c.text.c_str(), key));
    if (c.accepted) {
      EXPECT_EQ(c.key, Key(key, key + 16));
    } else {
      EXPECT_EQ(Filled(0x5a), Key(key, key + 16)) << "a short text changed the key";
    }
  }
}

TEST_P(KeyFormImplementationTest, HyphenatedFailureKeepsEarlierFields) {
  unsigned char key[16];
  std::memset(key, 0x5a, sizeof key);
  // The field of byte 4 starts at position 9 with 'z'.
  EXPECT_FALSE(forms().readHyphenated("00010203-z405-0607-0809-0a0b0c0d0e0f", key));
  const Key expected = KeyOf({0, 1, 2, 3, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a,
                              0x5a, 0x5a, 0x5a});
  EXPECT_EQ(expected, Key(key, key + 16));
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

// The literal reading: sscanf("%2hx") per field, storing the low 8 bits,
// stopping at the first field that converts nothing.
bool LiteralKeyFromString(const char* text, unsigned char (&key)[16]) {
  static const int kStart[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 16; ++i) {
    unsigned short value = 0;
    if (std::sscanf(text + kStart[i], "%2hx", &value) != 1) return false;
    key[i] = static_cast<unsigned char>(value & 0xff);
  }
  return true;
}

void ExpectSameAsLiteral(const Forms& forms, const std::string& text) {
  unsigned char fast[16];
  unsigned char literal[16];
  std::memset(fast, 0x5a, sizeof fast);
  std::memset(literal, 0x5a, sizeof literal);
  const bool a = forms.readHyphenated(text.c_str(), fast);
  const bool b = LiteralKeyFromString(text.c_str(), literal);
  ASSERT_EQ(b, a) << "text \"" << text << "\"";
  ASSERT_EQ(Key(literal, literal + 16), Key(fast, fast + 16)) << "text \"" << text << "\"";
}

TEST_P(KeyFormImplementationTest, HyphenatedReadingMatchesSscanf) {
  // Fields that exercise every rule of the conversion, placed at the start
  // of a valid text's field of byte 0, of byte 4 (after a separator) and of
  // byte 15 (the last).
  const char* const fields[] = {
      "ab", "AB", "a", "a-", "0x", "0X", "0x1", "0xg", "x1", "+1", "-1", "-f", "+f", "--", "-+",
      "+-", "-0", "+0", "-x", "+x", "- 1", " 1", "  12", "\t\n\v\f\r9", " ", " -3", " 0x", "00",
      "0", "g", "\x80", "\xff", "1\x80", "=", "%", "1 ", "-\x01", "0-", "08", "7f", "ff",
  };
  const std::string base = "00010203-0405-0607-0809-0a0b0c0d0e0f";
  for (const char* field : fields) {
    for (std::size_t at : {std::size_t{0}, std::size_t{9}, std::size_t{34}}) {
      std::string text = base;
      text.replace(at, std::strlen(field) <= text.size() - at ? std::strlen(field) : text.size() - at,
                   field);
      ExpectSameAsLiteral(forms(), text);
      ExpectSameAsLiteral(forms(), text + "          ");
      ExpectSameAsLiteral(forms(), text + "  5");
    }
  }

  // Random texts from an alphabet rich in the characters that matter.
  const char alphabet[] = "0123456789abcdefABCDEFxX+- \t\n\v\f\r-gz\x80\xff";
  std::mt19937 random(777);
  for (int n = 0; n < 200000; ++n) {
    std::string text(36 + random() % 6, '0');
    const bool digitsOnly = random() % 4 == 0;
    for (char& c : text) {
      c = digitsOnly ? "0123456789abcdef"[random() % 16]
                     : alphabet[random() % (sizeof alphabet - 1)];
    }
    if (digitsOnly) text[8] = text[13] = text[18] = text[23] = '-';
    ExpectSameAsLiteral(forms(), text);
    if (HasFatalFailure()) return;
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

// A row prints as its name in test names and failure messages.
void PrintTo(const Param& param, std::ostream* out) { *out << param.name; }

INSTANTIATE_TEST_SUITE_P(EveryRow, KeyFormImplementationTest, ::testing::ValuesIn(Params()),
                         [](const ::testing::TestParamInfo<Param>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
