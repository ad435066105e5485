// The three text forms: exact vectors, acceptance rules, round trips, and the
// hyphenated reading against the literal per-field sscanf("%2hx") reading.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Key = std::vector<unsigned char>;

Key KeyOf(std::initializer_list<int> bytes) {
  Key key;
  for (int b : bytes) key.push_back(static_cast<unsigned char>(b));
  return key;
}

Key Filled(int value) { return Key(16, static_cast<unsigned char>(value)); }

struct Vector {
  Key key;
  const char* hyphenated;
  const char* base64;
  int ints[4];
};

const Vector kVectors[] = {
    {Filled(0), "00000000-0000-0000-0000-000000000000", "AAAAAAAAAAAAAAAAAAAAAA", {0, 0, 0, 0}},
    {KeyOf({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d,
            0x0e, 0x0f}),
     "00010203-0405-0607-0809-0a0b0c0d0e0f",
     "AwIBAAcGBQQLCgkIDw4NDA",
     {0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f}},
    {Filled(0xff), "ffffffff-ffff-ffff-ffff-ffffffffffff", "/////////////////////w", {-1, -1, -1, -1}},
    {KeyOf({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e,
            0x0f, 0x10}),
     "01020304-0506-0708-090a-0b0c0d0e0f10",
     "BAMCAQgHBgUMCwoJEA8ODQ",
     {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10}},
    {KeyOf({0x80, 0, 0, 0, 0x7f, 0xff, 0xff, 0xff, 0x80, 0, 0, 1, 0xde, 0xad, 0xbe, 0xef}),
     "80000000-7fff-ffff-8000-0001deadbeef",
     "AAAAgP///38BAACA776t3g",
     {-2147483647 - 1, 2147483647, -2147483647, -559038737}},
};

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

// Acceptance of Base64 texts. A rejected text leaves the key untouched
// (the sentinel 0x5a in every byte).
struct Base64Case {
  std::string text;
  bool accepted;
  Key key;  // when accepted
};

TEST(KeyForms, Base64Acceptance) {
  const Key counting = kVectors[1].key;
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
    const bool accepted = Quarn::KeyFromBase64(c.text.c_str(), key);
    EXPECT_EQ(c.accepted, accepted);
    if (!c.accepted) {
      EXPECT_EQ(Filled(0x5a), Key(key, key + 16)) << "a rejected text changed the key";
    } else if (!c.key.empty()) {
      EXPECT_EQ(c.key, Key(key, key + 16));
    }
  }
}

TEST(KeyForms, Base64WhiteSpaceLeavesMissingBytesZero) {
  // 18 significant characters among the 22 give 13 bytes; the key bytes
  // they do not give are zero, as if the missing characters were 'A'.
  unsigned char key[16];
  std::memset(key, 0x5a, sizeof key);
  ASSERT_TRUE(Quarn::KeyFromBase64("AwIBAAcG BQQL\tCgkIDw\n ", key));
  unsigned char padded[16];
  ASSERT_TRUE(Quarn::KeyFromBase64("AwIBAAcGBQQLCgkIDwAAAA", padded));
  EXPECT_EQ(Key(padded, padded + 16), Key(key, key + 16));
  EXPECT_EQ(0, key[12]);  // work byte 15, which no character gave
}

// Acceptance of hyphenated texts.
struct StringCase {
  std::string text;
  bool accepted;
  Key key;
};

TEST(KeyForms, HyphenatedAcceptance) {
  const Key counting = kVectors[1].key;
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
    EXPECT_EQ(c.accepted, Quarn::KeyFromString(c.text.c_str(), key));
    if (c.accepted) {
      EXPECT_EQ(c.key, Key(key, key + 16));
    } else {
      EXPECT_EQ(Filled(0x5a), Key(key, key + 16)) << "a short text changed the key";
    }
  }
}

TEST(KeyForms, HyphenatedFailureKeepsEarlierFields) {
  unsigned char key[16];
  std::memset(key, 0x5a, sizeof key);
  // The field of byte 4 starts at position 9 with 'z'.
  EXPECT_FALSE(Quarn::KeyFromString("00010203-z405-0607-0809-0a0b0c0d0e0f", key));
  const Key expected = KeyOf({0, 1, 2, 3, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a, 0x5a,
                              0x5a, 0x5a, 0x5a});
  EXPECT_EQ(expected, Key(key, key + 16));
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

TEST(KeyForms, RoundTripsOfRandomKeys) {
  std::mt19937 random(12345);
  for (int n = 0; n < 20000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    char text[37];
    char base64[23];
    int ints[4];
    unsigned char back[16];
    Quarn::KeyToString(key, text);
    ASSERT_TRUE(Quarn::KeyFromString(text, back));
    ASSERT_EQ(0, std::memcmp(key, back, 16)) << text;
    Quarn::KeyToBase64(key, base64);
    ASSERT_TRUE(Quarn::KeyFromBase64(base64, back));
    ASSERT_EQ(0, std::memcmp(key, back, 16)) << base64;
    ASSERT_TRUE(std::strchr("AQgw", base64[21]) != nullptr) << base64;
    Quarn::KeyToInts(key, ints);
    ASSERT_TRUE(Quarn::KeyFromInts(ints, back));
    ASSERT_EQ(0, std::memcmp(key, back, 16));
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

void ExpectSameAsLiteral(const std::string& text) {
  unsigned char fast[16];
  unsigned char literal[16];
  std::memset(fast, 0x5a, sizeof fast);
  std::memset(literal, 0x5a, sizeof literal);
  const bool a = Quarn::KeyFromString(text.c_str(), fast);
  const bool b = LiteralKeyFromString(text.c_str(), literal);
  ASSERT_EQ(b, a) << "text \"" << text << "\"";
  ASSERT_EQ(Key(literal, literal + 16), Key(fast, fast + 16)) << "text \"" << text << "\"";
}

TEST(KeyForms, HyphenatedReadingMatchesSscanf) {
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
      ExpectSameAsLiteral(text);
      ExpectSameAsLiteral(text + "          ");
      ExpectSameAsLiteral(text + "  5");
    }
  }

  // Random texts from an alphabet rich in the characters that matter.
  const char alphabet[] = "0123456789abcdefABCDEFxX+- \t\n\v\f\r-gz\x80\xff";
  std::mt19937 random(777);
  for (int n = 0; n < 200000; ++n) {
    std::string text(36 + random() % 6, '0');
    const bool plain = random() % 4 == 0;
    for (char& c : text) {
      c = plain ? "0123456789abcdef"[random() % 16] : alphabet[random() % (sizeof alphabet - 1)];
    }
    if (plain) text[8] = text[13] = text[18] = text[23] = '-';
    ExpectSameAsLiteral(text);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
