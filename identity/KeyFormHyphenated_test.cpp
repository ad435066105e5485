// The hyphenated form of every implementation (KeyFormImplementations.h):
// the writing against the literal formatting, every byte at every digit
// position of the direct reading, acceptance rules, and the reading against
// the literal per-field sscanf("%2hx") reading.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "identity/KeyFormImplementations.h"
#include "testing/KeyFormVectors.h"

namespace {

using Quarn::internal::PlainReading;
using quarn_test::Forms;
using quarn_test::KeyFormImplementationTest;

using quarn_test::Counting;
using quarn_test::Filled;
using quarn_test::Key;
using quarn_test::KeyOf;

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

}  // namespace
