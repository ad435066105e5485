// The implementations behind the key text forms: one suite run over every
// implementation the processor supports (each row of the dispatch table),
// and the general Base64 decoding behind the unusual texts: padding, white
// space, leftover bits and capacity.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Quarn/Identities.h"
#include "identity/KeyForms.h"

namespace {

using Quarn::internal::Base64Decode;
using Quarn::internal::KeyFormFunctions;
using Quarn::internal::KeyFormImplementation;
using Quarn::internal::PlainReading;
using Quarn::internal::PlainReadings;

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard Base64 (RFC 4648 section 4) of `count` bytes into `out`, which
// holds `capacity` characters; writes a terminator. Returns the number of
// characters written without the terminator, or -1 when they do not fit.
// The reference the Base64 form is checked against.
int Base64Encode(const unsigned char* in, std::size_t count, char* out, std::size_t capacity) {
  std::size_t written = 0;
  std::size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    if (written + 4 > capacity) return -1;
    const unsigned b0 = in[i], b1 = in[i + 1], b2 = in[i + 2];
    out[written++] = kAlphabet[b0 >> 2];
    out[written++] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[written++] = kAlphabet[((b1 & 0x0f) << 2) | (b2 >> 6)];
    out[written++] = kAlphabet[b2 & 0x3f];
  }
  const std::size_t rest = count - i;
  if (rest > 0) {
    if (written + 4 > capacity) return -1;
    const unsigned b0 = in[i], b1 = rest > 1 ? in[i + 1] : 0;
    out[written++] = kAlphabet[b0 >> 2];
    out[written++] = kAlphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[written++] = rest > 1 ? kAlphabet[(b1 & 0x0f) << 2] : '=';
    out[written++] = '=';
  }
  if (written >= capacity) return -1;
  out[written] = '\0';
  return static_cast<int>(written);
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

// The public functions take the last row the processor supports.
TEST(KeyFormDispatch, PublicFunctionsUseTheBestSupportedImplementation) {
  const KeyFormImplementation* best = nullptr;
  for (std::size_t i = 0; i < Quarn::internal::kKeyFormImplementationCount; ++i) {
    if (Quarn::internal::kKeyFormImplementations[i].supported()) {
      best = &Quarn::internal::kKeyFormImplementations[i];
    }
  }
  ASSERT_NE(nullptr, best);
  EXPECT_STREQ(best->name, Quarn::internal::ActiveKeyForms().name);
}

std::vector<KeyFormImplementation> SupportedImplementations() {
  std::vector<KeyFormImplementation> rows;
  for (std::size_t i = 0; i < Quarn::internal::kKeyFormImplementationCount; ++i) {
    const KeyFormImplementation& row = Quarn::internal::kKeyFormImplementations[i];
    if (row.supported()) rows.push_back(row);
  }
  return rows;
}

class KeyFormImplementationTest : public ::testing::TestWithParam<KeyFormImplementation> {
 protected:
  const KeyFormFunctions& forms() const { return GetParam().functions; }
  const PlainReadings& plain() const { return GetParam().plain; }
  static const KeyFormFunctions& portable() {
    return Quarn::internal::kKeyFormImplementations[0].functions;
  }
};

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
  const std::string alphabet = kAlphabet;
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
  const auto run = [&inputs](const KeyFormFunctions& forms) {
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

INSTANTIATE_TEST_SUITE_P(Supported, KeyFormImplementationTest,
                         ::testing::ValuesIn(SupportedImplementations()),
                         [](const ::testing::TestParamInfo<KeyFormImplementation>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace

namespace Quarn {
namespace internal {

// A row prints as its name in test names and failure messages.
void PrintTo(const KeyFormImplementation& row, std::ostream* out) { *out << row.name; }

}  // namespace internal
}  // namespace Quarn
