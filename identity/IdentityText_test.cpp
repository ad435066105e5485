// Identity::parse in both readings, and the standard UUID text.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "testing/InlineTextForms.h"
#if !defined(_WIN32)
#include "testing/PythonOracle.h"
#endif

namespace {

using Quarn::Identity;
using Quarn::TextReading;

const char kCounting[] = "00010203-0405-0607-0809-0a0b0c0d0e0f";

// Each way Identity::parse runs: the library's reading, and the inline ones
// this build holds, each run where the processor has its set.
struct Parser {
  const char* name;
  std::optional<Identity> (*parse)(std::string_view text, TextReading reading);
  bool (*runs)();
};

// The library's reading, and each kind of unit's inline one
// (testing/InlineTextForms.h).
std::vector<Parser> Parsers() {
  std::vector<Parser> parsers;
  for (const quarn_test::TextForms& forms : quarn_test::AllTextForms()) {
    parsers.push_back({forms.name, forms.parse, forms.runs});
  }
  return parsers;
}

// A parser prints as its name in failure messages.
void PrintTo(const Parser& parser, std::ostream* out) { *out << parser.name; }

class IdentityParse : public ::testing::TestWithParam<Parser> {
 protected:
  void SetUp() override {
    if (!GetParam().runs()) {
      GTEST_SKIP() << GetParam().name << ": this processor lacks its set";
    }
  }

  std::optional<Identity> Parse(std::string_view text, TextReading reading = TextReading::Lenient) {
    return GetParam().parse(text, reading);
  }

  // parse of a copy in a heap block of exactly the text's size, with no
  // terminator, so that AddressSanitizer sees any read outside the text.
  std::optional<Identity> ParseExactly(const std::string& text, TextReading reading) {
    const std::unique_ptr<char[]> block(new char[text.size() + 1]);
    char* const data = block.get() + 1;  // the text ends at the block's end
    std::memcpy(data, text.data(), text.size());
    return Parse(std::string_view(data, text.size()), reading);
  }
};

std::string Hyphenated(const std::optional<Identity>& id) {
  if (!id) return "rejected";
  char text[37];
  id->string(text);
  return text;
}

// `text` with a zero character at `at`.
std::string WithZeroAt(std::string text, std::size_t at) {
  text[at] = '\0';
  return text;
}

struct ReadingCase {
  std::string text;
  const char* lenient;  // the hyphenated form of the key, or nullptr: rejected
  bool strict;          // Strict accepts it too (and gives the same key)
};

TEST_P(IdentityParse, BothReadingsOverCanonicalAndLenientTexts) {
  const ReadingCase cases[] = {
      // Canonical: both readings accept.
      {"AwIBAAcGBQQLCgkIDw4NDA", kCounting, true},
      {kCounting, kCounting, true},
      {"00010203-0405-0607-0809-0A0B0C0D0E0F", kCounting, true},
      {"AwIBAAcGBQQLCgkIDw4NDQ", "00010203-0405-0607-0809-0a0b0d0d0e0f", true},
      {"/////////////////////w", "ffffffff-ffff-ffff-ffff-ffffffffffff", true},
      {Quarn::NullBase64Key, Quarn::NullStringKey, true},
      {Quarn::NullStringKey, Quarn::NullStringKey, true},
      // Lenient only.
      {"00010203+0405+0607+0809+0a0b0c0d0e0f", kCounting, false},
      {"00010203 0405x0607.0809_0a0b0c0d0e0f", kCounting, false},
      {"00010203-0405-0607-0809+0a0b0c0d0e0f", kCounting, false},  // one separator
      {"00010203x0405-0607-0809-0a0b0c0d0e0f", kCounting, false},
      {" 0010203-0405-0607-0809-0a0b0c0d0e0f", kCounting, false},  // white space skipped
      {"+0010203-0405-0607-0809-0a0b0c0d0e0f", kCounting, false},  // a sign
      {"0001020-30405-0607-0809-0a0b0c0d0e0f", "00010200-0405-0607-0809-0a0b0c0d0e0f",
       false},  // a one-digit field
      {"AwIBAAcGBQQLCgkIDw    ", "00010203-0405-0607-0809-0a0b0000000f", false},
      {"AwIBAAcGBQQ LCgkIDw4 N", nullptr, false},  // 20 significant characters
      // Rejected by both.
      {"AwIBAAcGBQQLCgkIDw4NDB", nullptr, false},
      {"AwIBAAcGBQQLCgkIDw4N=A", nullptr, false},
      {"AAAAAAAAAAAAAAAAAAAA==", nullptr, false},
      {"AwIBAAcGBQQLCgkIDw4ND\xc3", nullptr, false},
      {"00010203-0405-0607-0809-0a0b0c0d0ezz", nullptr, false},
      {"zz010203-0405-0607-0809-0a0b0c0d0e0f", nullptr, false},
      {std::string("AwIBAAcGBQQLCgkIDw4N\0A", 22), nullptr, false},
      {std::string("00010203-0405-0607-0809-0a0b0c0d0e0f", 36).replace(30, 1, 1, '\0'), nullptr,
       false},
      // A zero where a hyphen stands, or as a field's second character, where
      // the reading of the characters would otherwise take it.
      {WithZeroAt(kCounting, 8), nullptr, false},
      {WithZeroAt(kCounting, 13), nullptr, false},
      {WithZeroAt(kCounting, 18), nullptr, false},
      {WithZeroAt(kCounting, 23), nullptr, false},
      {WithZeroAt("00010203+0405+0607+0809+0a0b0c0d0e0f", 8), nullptr, false},
      {WithZeroAt(kCounting, 1), nullptr, false},
      {WithZeroAt(kCounting, 35), nullptr, false},
      {WithZeroAt(" 0010203-0405-0607-0809-0a0b0c0d0e0f", 20), nullptr, false},
      {"", nullptr, false},
      {"AwIBAAcGBQQLCgkIDw4ND", nullptr, false},                  // 21
      {"AwIBAAcGBQQLCgkIDw4NDAA", nullptr, false},                // 23
      {"000102030405060708090a0b0c0d0e0f", nullptr, false},       // 32
      {"00010203-0405-0607-0809-0a0b0c0d0e0", nullptr, false},    // 35
      {"00010203-0405-0607-0809-0a0b0c0d0e0f0", nullptr, false},  // 37
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    const std::optional<Identity> lenient = ParseExactly(c.text, TextReading::Lenient);
    EXPECT_EQ(Hyphenated(lenient), c.lenient != nullptr ? c.lenient : "rejected");
    EXPECT_EQ(lenient, Identity::parse(c.text)) << "Lenient is the default";
    // The text constructor gives the same key, or the null one for a rejection.
    EXPECT_EQ(lenient.value_or(Identity(Quarn::NullKey)), Identity(c.text.c_str()));
    const std::optional<Identity> strict = ParseExactly(c.text, TextReading::Strict);
    EXPECT_EQ(Hyphenated(strict), c.strict ? c.lenient : "rejected");
  }
}

TEST_P(IdentityParse, ReadsNothingBeyondTheView) {
  // The characters after the view would change both readers' results.
  const std::string text = "00010203-0405-0607-0809-0a0b0c0d0e 12";
  EXPECT_EQ(Hyphenated(Parse(std::string_view(text).substr(0, 36))),
            "00010203-0405-0607-0809-0a0b0c0d0e01");
  const std::string base64 = "AwIBAAcGBQQLCgkIDw4NDAxyz";
  EXPECT_EQ(Hyphenated(Parse(std::string_view(base64).substr(0, 22))), kCounting);
  EXPECT_EQ(Hyphenated(Parse(std::string_view(base64).substr(0, 22), TextReading::Strict)),
            kCounting);
}

TEST_P(IdentityParse, LenientAgreesWithTheTextConstructorOnMutatedTexts) {
  // Canonical texts with a few characters replaced by ones the readers treat
  // specially; Strict never accepts what Lenient rejects, nor another key.
  std::mt19937 random(17);
  const char kReplacements[] = " \t\n+-x0fFAQgw=/\x80";
  for (int n = 0; n < 20000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    char hyphenated[37], base64[23];
    Quarn::KeyToString(key, hyphenated);
    Quarn::KeyToBase64(key, base64);
    std::string text = n % 2 == 0 ? std::string(hyphenated) : std::string(base64);
    const int changes = static_cast<int>(random() % 3);
    for (int i = 0; i < changes; ++i) {
      text[random() % text.size()] = kReplacements[random() % (sizeof kReplacements - 1)];
    }
    SCOPED_TRACE("text \"" + text + "\"");
    const std::optional<Identity> lenient = Parse(text);
    if (lenient) {
      ASSERT_EQ(*lenient, Identity(text.c_str()));
    } else {
      ASSERT_TRUE(Identity(text.c_str()).isNull());
    }
    const std::optional<Identity> strict = Parse(text, TextReading::Strict);
    if (strict) {
      ASSERT_EQ(strict, lenient);
    }
    if (changes == 0) {
      ASSERT_EQ(strict, Identity(key));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryParser, IdentityParse, ::testing::ValuesIn(Parsers()),
                         [](const ::testing::TestParamInfo<Parser>& param) {
                           return std::string(param.param.name);
                         });

TEST(IdentityRfcText, WritesAndReadsTheStandardText) {
  const unsigned char counting[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Identity id(counting);
  char text[37];
  id.rfcString(text);
  EXPECT_STREQ(text, "03020100-0504-0706-0809-0a0b0c0d0e0f");
  EXPECT_EQ(Identity::parseRfc("00000000-0000-0000-0000-000000000000"), Identity(Quarn::NullKey));
}

// The standard text in both readings. Each accepted text gives the identity
// of the key 00 01 .. 0f. `python` says whether Python's uuid.UUID takes the
// text, checked below where python3 is installed, with the same value where
// both take it.
struct RfcCase {
  std::string text;
  bool strict;
  bool lenient;
  bool python;
};

const RfcCase kRfcCases[] = {
    {"03020100-0504-0706-0809-0a0b0c0d0e0f", true, true, true},
    {"03020100-0504-0706-0809-0A0B0C0D0E0F", true, true, true},
    // The lenient forms.
    {"{03020100-0504-0706-0809-0a0b0c0d0e0f}", false, true, true},
    {"urn:uuid:03020100-0504-0706-0809-0a0b0c0d0e0f", false, true, true},
    {"URN:UUID:03020100-0504-0706-0809-0A0B0C0D0E0F", false, true, false},
    {"Urn:Uuid:03020100-0504-0706-0809-0a0b0c0d0e0f", false, true, false},
    {"030201000504070608090a0b0c0d0e0f", false, true, true},
    {"030201000504070608090A0B0C0D0E0F", false, true, true},
    {"{030201000504070608090a0b0c0d0e0f}", false, true, true},
    {"urn:uuid:030201000504070608090a0b0c0d0e0f", false, true, true},
    // What neither reading takes.
    {"03020100+0504-0706-0809-0a0b0c0d0e0f", false, false, false},
    {"03020100+0504+0706+0809+0a0b0c0d0e0f", false, false, false},
    {" 03020100-0504-0706-0809-0a0b0c0d0e0f", false, false, false},
    {"03020100-0504-0706-0809-0a0b0c0d0e0f ", false, false, false},
    {"03020100-0504-0706-0809-0a0b0c0d0e0g", false, false, false},
    {"030201000504070608090a0b0c0d0e0g", false, false, false},
    {"03020100-0504-0706-0809-0a0b0c0d0e0", false, false, false},
    {"03020100-0504-0706-0809-0a0b0c0d0e0f0", false, false, false},
    {"030201000504070608090a0b0c0d0e0", false, false, false},
    {"030201000504070608090a0b0c0d0e0f0", false, false, false},
    {"{03020100-0504-0706-0809-0a0b0c0d0e0f)", false, false, false},
    {"urn:uuid:", false, false, false},
    {"urn:03020100-0504-0706-0809-0a0b0c0d0e0f", false, false, true},
    {"uuid:03020100-0504-0706-0809-0a0b0c0d0e0f", false, false, true},
    {"urn:uuid:AwIBAAcGBQQLCgkIDw4NDA", false, false, false},
    {"AwIBAAcGBQQLCgkIDw4NDA", false, false, false},
    {std::string("03020100-0504-0706-0809-0a0b0c0d0e\0f", 36), false, false, false},
    {std::string("03020100\0" "0504-0706-0809-0a0b0c0d0e0f", 36), false, false, false},
    {std::string("0302010005040706\0" "8090a0b0c0d0e0f", 32), false, false, false},
    {"{}", false, false, false},
    {"", false, false, false},
    // Python's looser reading takes these; ours does not: braces that do not
    // pair, braces after the prefix, hyphens elsewhere, and what int(x, 16)
    // takes (white space, signs, "0x").
    {"{03020100-0504-0706-0809-0a0b0c0d0e0f", false, false, true},
    {"{{03020100-0504-0706-0809-0a0b0c0d0e0f}}", false, false, true},
    {"urn:uuid:{03020100-0504-0706-0809-0a0b0c0d0e0f}", false, false, true},
    {"0302-0100-0504-0706-08090a0b0c0d0e0f", false, false, true},
    {"+30201000504070608090a0b0c0d0e0f", false, false, true},
    {"0x0201000504070608090a0b0c0d0e0f", false, false, true},
    {"0x020100-0504-0706-0809-0a0b0c0d0e0f", false, false, true},
    {" 3020100-0504-0706-0809-0a0b0c0d0e0f", false, false, true},
};

TEST(IdentityRfcText, BothReadingsOverOneTable) {
  const unsigned char counting[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Identity id(counting);
  for (const RfcCase& c : kRfcCases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    // In a block of exactly the text's size, so that AddressSanitizer sees
    // any read outside it.
    const std::unique_ptr<char[]> block(new char[c.text.size() + 1]);
    char* const data = block.get() + 1;
    std::memcpy(data, c.text.data(), c.text.size());
    const std::string_view view(data, c.text.size());
    const std::optional<Identity> strict = Identity::parseRfc(view, TextReading::Strict);
    EXPECT_EQ(strict.has_value(), c.strict);
    if (strict) {
      EXPECT_EQ(*strict, id);
    }
    EXPECT_EQ(Identity::parseRfc(view), strict) << "Strict is the one-argument reading";
    const std::optional<Identity> lenient = Identity::parseRfc(view, TextReading::Lenient);
    EXPECT_EQ(lenient.has_value(), c.lenient);
    if (lenient) {
      EXPECT_EQ(*lenient, id);
    }
  }
  EXPECT_EQ(Identity::parseRfc("00000000-0000-0000-0000-000000000000"), Identity(Quarn::NullKey));
  EXPECT_EQ(Identity::parseRfc("{00000000000000000000000000000000}", TextReading::Lenient),
            Identity(Quarn::NullKey));
}

#if !defined(_WIN32)
// Python reads each text of the table, given in hexadecimal so that any byte
// passes, and prints its standard text or "-" for a rejection.
constexpr char kPythonReader[] = R"(import sys, uuid
for line in open(sys.argv[1]):
    try:
        print(uuid.UUID(bytes.fromhex(line.strip()).decode('latin-1')))
    except ValueError:
        print('-')
)";

TEST(IdentityRfcText, TheTableAgreesWithPythonsUuidModule) {
  if (!quarn_test::HavePython()) GTEST_SKIP() << "python3 is not installed";
  std::string texts;
  for (const RfcCase& c : kRfcCases) {
    for (char ch : c.text) {
      const unsigned byte = static_cast<unsigned char>(ch);
      texts += "0123456789abcdef"[byte >> 4];
      texts += "0123456789abcdef"[byte & 15];
    }
    texts += '\n';
  }
  const quarn_test::PythonAnswer python = quarn_test::RunPython(kPythonReader, texts);
  ASSERT_TRUE(python.started);
  EXPECT_EQ(python.status, 0);
  ASSERT_EQ(python.lines.size(), std::size(kRfcCases)) << "Python answered for another number of texts";
  for (std::size_t i = 0; i < std::size(kRfcCases); ++i) {
    const RfcCase& c = kRfcCases[i];
    const std::string& answer = python.lines[i];
    SCOPED_TRACE("text \"" + c.text + "\"");
    const bool accepted = answer != "-";
    EXPECT_EQ(accepted, c.python);
    const std::optional<Identity> lenient = Identity::parseRfc(c.text, TextReading::Lenient);
    if (accepted && lenient) {
      char text[37];
      lenient->rfcString(text);
      EXPECT_EQ(text, answer);
    }
  }
}
#endif  // !defined(_WIN32)

TEST(IdentityRfcText, EveryKeyReadsBack) {
  std::mt19937 random(3);
  for (int n = 0; n < 5000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    const Identity id(key);
    char text[37];
    id.rfcString(text);
    ASSERT_EQ(Identity::parseRfc(text), id) << text;
    unsigned char bytes[16];
    id.rfcBytes(bytes);
    ASSERT_EQ(Identity::fromRfcBytes(bytes), id);
    // The standard text is the hyphenated form of the standard bytes.
    char ofBytes[37];
    Quarn::KeyToString(bytes, ofBytes);
    ASSERT_STREQ(text, ofBytes);
  }
}

}  // namespace
