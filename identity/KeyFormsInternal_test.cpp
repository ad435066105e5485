// The Base64 routines behind the Base64 form: padding, white space, leftover
// bits and capacity.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Quarn/Identities.h"
#include "identity/KeyForms.h"

namespace {

using Quarn::internal::Base64Decode;
using Quarn::internal::Base64Encode;

TEST(Base64Decode, Cases) {
  struct Case {
    const char* text;
    int result;
    std::string bytes;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"QUJD", 3, "ABC"},
      {"QUI=", 2, "AB"},
      {"QQ==", 1, "A"},
      {" Q U I = ", 2, "AB"},
      {"QQ= =\n", 1, "A"},
      {"QQ", -1, ""},     // a group of two without padding
      {"QUI", -1, ""},    // a group of three without padding
      {"Q===", -1, ""},   // padding after one character
      {"=", -1, ""},
      {"QR==", -1, ""},   // leftover bits not zero
      {"QUJ=", -1, ""},   // leftover bits not zero
      {"QQ==x", -1, ""},  // data after the padding
      {"QQ=x", -1, ""},
      {"QUI==", -1, ""},  // a second '=' after three characters
      {"QU-D", -1, ""},   // outside the alphabet
      {"QU\x80", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    unsigned char out[8] = {};
    const int result = Base64Decode(c.text, out, sizeof out);
    EXPECT_EQ(c.result, result);
    if (result >= 0) {
      EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(out), c.bytes.size()));
    }
  }
}

TEST(Base64Decode, CapacityIsRespected) {
  unsigned char out[4] = {0, 0, 0, 0x5a};
  // Three bytes need a fourth for the leftover bits of a following group.
  EXPECT_EQ(3, Base64Decode("QUJD", out, 3));
  EXPECT_EQ(-1, Base64Decode("QUJDRA==", out, 3));
  EXPECT_EQ(0x5a, out[3]) << "wrote past the capacity";
}

TEST(Base64Encode, PaddingAndCapacity) {
  const unsigned char in[] = {'A', 'B', 'C', 'D'};
  char out[16];
  EXPECT_EQ(4, Base64Encode(in, 3, out, sizeof out));
  EXPECT_STREQ("QUJD", out);
  EXPECT_EQ(8, Base64Encode(in, 4, out, sizeof out));
  EXPECT_STREQ("QUJDRA==", out);
  EXPECT_EQ(4, Base64Encode(in, 2, out, sizeof out));
  EXPECT_STREQ("QUI=", out);
  EXPECT_EQ(-1, Base64Encode(in, 3, out, 4));  // no room for the terminator
  EXPECT_EQ(-1, Base64Encode(in, 4, out, 7));
}

// Every capacity short of what a text needs is refused, whichever character
// of a group runs out of room, and nothing is written past the capacity;
// the capacity that suffices gives the bytes. A decoded text needs one byte
// beyond its data when its last group leaves bits over.
TEST(Base64Decode, EveryShortCapacityIsRefusedWithoutWritingPastIt) {
  struct Case {
    const char* text;
    int bytes;
    std::size_t need;
  };
  const Case cases[] = {
      {"QQ==", 1, 2}, {"QUI=", 2, 3}, {"QUJD", 3, 3}, {"QUJDRA==", 4, 5},
      {"QUJDREU=", 5, 6}, {"QUJDREVG", 6, 6}, {"QUJDREVGRw==", 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (std::size_t capacity = 0; capacity < c.need; ++capacity) {
      unsigned char out[16];
      std::memset(out, 0x5a, sizeof out);
      EXPECT_EQ(-1, Base64Decode(c.text, out, capacity)) << capacity;
      for (std::size_t i = capacity; i < sizeof out; ++i) ASSERT_EQ(0x5a, out[i]) << capacity;
    }
    unsigned char out[16];
    ASSERT_EQ(c.bytes, Base64Decode(c.text, out, c.need));
    EXPECT_EQ(0, std::memcmp("ABCDEFG", out, static_cast<std::size_t>(c.bytes)));
  }
}

TEST(Base64Encode, EveryShortCapacityIsRefusedWithoutWritingPastIt) {
  const unsigned char in[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};
  const char* const texts[] = {"", "QQ==", "QUI=", "QUJD", "QUJDRA==", "QUJDREU=", "QUJDREVG", "QUJDREVGRw=="};
  for (std::size_t count = 0; count <= sizeof in; ++count) {
    SCOPED_TRACE(count);
    const std::size_t need = std::strlen(texts[count]) + 1;
    for (std::size_t capacity = 0; capacity < need; ++capacity) {
      char out[16];
      std::memset(out, '#', sizeof out);
      EXPECT_EQ(-1, Base64Encode(in, count, out, capacity)) << capacity;
      for (std::size_t i = capacity; i < sizeof out; ++i) ASSERT_EQ('#', out[i]) << capacity;
    }
    char out[16];
    ASSERT_EQ(static_cast<int>(need - 1), Base64Encode(in, count, out, need));
    EXPECT_STREQ(texts[count], out);
  }
}

// The hyphenated form's two paths against the literal formatting, on keys
// whose nibbles cover both ends of the digit and letter ranges.
TEST(HyphenatedPaths, WriteWhatSprintfWrites) {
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
    char scalar[37];
    std::memset(scalar, 'x', sizeof scalar);
    Quarn::internal::KeyToStringScalar(key, scalar);
    ASSERT_STREQ(expected, scalar);
#if defined(QUARN_KEYFORMS_SSE2)
    char vector[37];
    std::memset(vector, 'x', sizeof vector);
    Quarn::internal::KeyToStringVector(key, vector);
    ASSERT_STREQ(expected, vector);
    if (Quarn::internal::HasSsse3()) {
      std::memset(vector, 'x', sizeof vector);
      Quarn::internal::KeyToStringSsse3(key, vector);
      ASSERT_STREQ(expected, vector);
    }
#endif
  }
}

// Every byte value at every digit position: both readers accept exactly the
// hexadecimal digits and agree on the bytes.
TEST(HyphenatedPaths, ReadExactlyTheHexDigits) {
  const char base[] = "0123456789abcdefABCDEF0a1b2c3d4e";
  for (int at = 0; at < 32; ++at) {
    for (int c = 0; c < 256; ++c) {
      unsigned char digits[32];
      std::memcpy(digits, base, 32);
      digits[at] = static_cast<unsigned char>(c);
      const bool isHex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      unsigned char scalar[16];
      ASSERT_EQ(isHex, Quarn::internal::KeyDigitsScalar(digits, scalar)) << at << " " << c;
#if defined(QUARN_KEYFORMS_SSE2)
      unsigned char vector[16];
      ASSERT_EQ(isHex, Quarn::internal::KeyDigitsVector(digits, vector)) << at << " " << c;
      if (isHex) {
        ASSERT_EQ(0, std::memcmp(scalar, vector, 16)) << at << " " << c;
      }
#endif
      if (isHex) {
        const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        const int other = base[at ^ 1] <= '9' ? base[at ^ 1] - '0' : (base[at ^ 1] | 0x20) - 'a' + 10;
        const int expected = at % 2 == 0 ? v * 16 + other : other * 16 + v;
        ASSERT_EQ(expected, scalar[at / 2]) << at << " " << c;
      }
    }
  }
}

// Every byte value at every position of a Base64 text: both common paths
// accept exactly the alphabet, agree on the key, and reject set leftover
// bits of the last character.
TEST(Base64Paths, ReadExactlyTheAlphabet) {
  const std::string alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const char base[] = "AwIBAAcGBQQLCgkIDw4+/A";
  for (int at = 0; at < 22; ++at) {
    for (int c = 0; c < 256; ++c) {
      unsigned char text[22];
      std::memcpy(text, base, 22);
      text[at] = static_cast<unsigned char>(c);
      const std::size_t index = alphabet.find(static_cast<char>(c));
      const bool inAlphabet = c != 0 && index != std::string::npos;
      const int expected = !inAlphabet ? -1 : (at == 21 && (index & 0x0f) != 0) ? 0 : 1;
      unsigned char scalar[16];
      std::memset(scalar, 0x5a, sizeof scalar);
      ASSERT_EQ(expected, Quarn::internal::Base64TextScalar(text, scalar)) << at << " " << c;
      if (expected == 1) {
        // The general decoder on the same text and its padding.
        char padded[25] = {};
        std::memcpy(padded, text, 22);
        padded[22] = padded[23] = '=';
        unsigned char work[17] = {};
        ASSERT_EQ(16, Base64Decode(padded, work, sizeof work)) << at << " " << c;
        for (int i = 0; i < 16; ++i) {
          ASSERT_EQ(work[(i & ~3) + 3 - (i & 3)], scalar[i]) << at << " " << c << " byte " << i;
        }
      }
#if defined(QUARN_KEYFORMS_SSE2)
      unsigned char vector[16];
      std::memset(vector, 0x5a, sizeof vector);
      ASSERT_EQ(expected, Quarn::internal::Base64TextVector(text, vector)) << at << " " << c;
      ASSERT_EQ(0, std::memcmp(scalar, vector, 16)) << at << " " << c;
      if (Quarn::internal::HasSsse3()) {
        std::memset(vector, 0x5a, sizeof vector);
        ASSERT_EQ(expected, Quarn::internal::Base64TextSsse3(text, vector)) << at << " " << c;
        ASSERT_EQ(0, std::memcmp(scalar, vector, 16)) << at << " " << c;
      }
#endif
    }
  }
}

// The Base64 form's direct paths against the general routines: encoding the
// key with each group of four reversed, and decoding it back.
TEST(Base64Form, AgreesWithTheGeneralRoutines) {
  std::mt19937 engine(11);
  for (int round = 0; round < 2000; ++round) {
    unsigned char key[16], reversed[16];
    for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(engine());
    for (int i = 0; i < 16; ++i) reversed[i] = key[(i & ~3) + 3 - (i & 3)];
    char general[25];
    ASSERT_EQ(24, Base64Encode(reversed, 16, general, sizeof general));
    char form[23];
    Quarn::KeyToBase64(key, form);
    ASSERT_EQ(std::string(general, 22), std::string(form));
    char scalar[23];
    Quarn::internal::KeyToBase64Scalar(key, scalar);
    ASSERT_STREQ(form, scalar);
#if defined(QUARN_KEYFORMS_SSE2)
    if (Quarn::internal::HasSsse3()) {
      char vector[23];
      Quarn::internal::KeyToBase64Ssse3(key, vector);
      ASSERT_STREQ(form, vector);
    }
#endif
    unsigned char back[16] = {};
    ASSERT_TRUE(Quarn::KeyFromBase64(form, back));
    ASSERT_EQ(0, std::memcmp(key, back, 16));
  }
}

#if defined(QUARN_KEYFORMS_SSE2)
// The public functions give the same answers whichever vector paths they
// take: a table of texts and random keys, read and written with SSSE3 on
// and off.
TEST(VectorPaths, PublicFormsAgreeWithAndWithoutSsse3) {
  struct Answers {
    std::vector<std::string> texts;
    std::vector<int> accepted;
    std::vector<std::string> keys;
  };
  const char* const inputs[] = {
      "AwIBAAcGBQQLCgkIDw4NDA", "AwIBAAcGBQQLCgkIDw4NDB", "AwIB AAcGBQQLCgkIDw4NDA",
      "AwIBAAcGBQQLCgkI\x80w4NDA", "/////////////////////w", "AAAAAAAAAAAAAAAAAAAA==", "short",
  };
  const auto run = [&inputs] {
    Answers a;
    std::mt19937 engine(3);
    for (int round = 0; round < 500; ++round) {
      unsigned char key[16];
      for (unsigned char& b : key) b = static_cast<unsigned char>(engine());
      char text[37], base64[23];
      Quarn::KeyToString(key, text);
      Quarn::KeyToBase64(key, base64);
      a.texts.push_back(std::string(text) + " " + base64);
      unsigned char back[16] = {};
      a.accepted.push_back(Quarn::KeyFromBase64(base64, back));
      a.keys.emplace_back(reinterpret_cast<char*>(back), 16);
    }
    for (const char* input : inputs) {
      unsigned char back[16] = {};
      a.accepted.push_back(Quarn::KeyFromBase64(input, back));
      a.keys.emplace_back(reinterpret_cast<char*>(back), 16);
    }
    return a;
  };
  Quarn::internal::UseSsse3ForTesting(false);
  const Answers without = run();
  Quarn::internal::UseSsse3ForTesting(true);
  const Answers with = run();
  EXPECT_EQ(without.texts, with.texts);
  EXPECT_EQ(without.accepted, with.accepted);
  EXPECT_EQ(without.keys, with.keys);
  EXPECT_EQ(std::vector<int>({1, 0, 0, 0, 1, 0, 0}),
            std::vector<int>(without.accepted.end() - 7, without.accepted.end()));
}
#endif

}  // namespace
