// The text work of quarn-id: the strict integer form, the readings and the
// choice of form, the forms written, what inspect writes and the civil dates
// of timestamps.
// Expected dates were computed independently (Python's datetime).

#include "tools/IdReport.h"
#include "tools/IdText.h"

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Passes the string's own length, so a NUL inside a std::string counts as text. A plain literal
// handed in here ends at its first NUL, which is why one test below calls ParseInts directly.
bool Ints(const std::string& text, int (&ints)[4]) {
  return quarn_id::ParseInts(text.data(), text.size(), ints);
}

// Leaves out the fourth argument of ParseKey, so the tests using this helper exercise its default
// reading. StrictAndRfcReadings passes the reading itself.
bool Key(const std::string& text, unsigned char (&key)[16]) {
  return quarn_id::ParseKey(text.data(), text.size(), key);
}

// The length comes from the returned end pointer and not from a terminator: the longest line fills
// the buffer completely, with no byte left for one. The result keeps the newline that WriteForms
// puts at its end.
std::string Forms(const unsigned char* key, quarn_id::Form form) {
  char line[quarn_id::kMaxFormsLine];
  const char* end = quarn_id::WriteForms(key, form, line);
  return std::string(line, static_cast<std::size_t>(end - line));
}

// The timestamp counts units of 100 ns from 1582-10-15, so 10000000 make a second.
// FormatIsoTimestamp must terminate the text, as the return value is built from a C string. The
// longest result expected here has 30 characters, which fits the 40 with its terminator.
std::string When(std::uint64_t timestamp, int decimals = 7) {
  char text[40];
  quarn_id::FormatIsoTimestamp(timestamp, decimals, text);
  return text;
}

// Each byte equals its index, so a swapped or misplaced byte shows in any form. The base64 text
// reverses the bytes within each group of four: "AwIBAAcG" decodes to 03 02 01 00 07 06. The
// integers take each group with its high byte first: 00 01 02 03 is 0x00010203, or 66051.
constexpr unsigned char kCounting[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                         0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0x0f};

TEST(ParseInts, AcceptsFourSignedDecimalIntegers) {
  int ints[4];
  ASSERT_TRUE(Ints("66051,67438087,134810123,202182159", ints));
  EXPECT_EQ(ints[0], 0x00010203);
  EXPECT_EQ(ints[3], 0x0c0d0e0f);
  // Both ends of the int range must pass, and an explicit plus sign or a negative zero is
  // accepted.
  ASSERT_TRUE(Ints("-2147483648,2147483647,+5,-0", ints));
  EXPECT_EQ(ints[0], INT_MIN);
  EXPECT_EQ(ints[1], INT_MAX);
  EXPECT_EQ(ints[2], 5);
  EXPECT_EQ(ints[3], 0);
  // Leading zeros are allowed, and overflow is judged by value and not by the number of digits:
  // twenty digits that amount to 1 are fine.
  ASSERT_TRUE(Ints("0007,0,0,00000000000000000001", ints));
  EXPECT_EQ(ints[0], 7);
  EXPECT_EQ(ints[3], 1);
}

TEST(ParseInts, RejectsJunkOverflowAndMissingParts) {
  // The 9s are a marker. Several texts below start with valid fields, such as "1,2,3,4x", so a
  // parser that stored numbers as it went would overwrite them before it failed.
  int ints[4] = {9, 9, 9, 9};
  // The range cases sit one past each limit of int. 184467440737095516160 is ten times 2^64, so a
  // 64-bit accumulator that wrapped would end at 0 and let the text through.
  for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "1,2,3,", ",1,2,3", "1,,2,3", "1,2,3,4,",
                          "1, 2,3,4", " 1,2,3,4", "1,2,3,4 ", "1,2,3,4\n", "a,2,3,4", "1,2,3,4x",
                          "0x1,2,3,4", "1.0,2,3,4", "-,2,3,4", "+,2,3,4", "--1,2,3,4",
                          "2147483648,0,0,0", "-2147483649,0,0,0", "99999999999,0,0,0",
                          "1,2,3,184467440737095516160", "1e3,2,3,4"}) {
    EXPECT_FALSE(Ints(bad, ints)) << '"' << bad << '"';
  }
  EXPECT_EQ(ints[0], 9) << "a rejected text leaves the result alone";
  // A terminator inside the text is junk, not an end.
  EXPECT_FALSE(quarn_id::ParseInts("1,2,3,4\0", 8, ints));
}

TEST(ParseKey, ReadsEachForm) {
  unsigned char key[16];
  ASSERT_TRUE(Key("00010203-0405-0607-0809-0a0b0c0d0e0f", key));
  EXPECT_EQ(std::memcmp(key, kCounting, 16), 0);
  // Refilling the key between forms keeps the previous result from passing for the next one,
  // should a parse return true without writing.
  std::memset(key, 0xee, 16);
  ASSERT_TRUE(Key("AwIBAAcGBQQLCgkIDw4NDA", key));
  EXPECT_EQ(std::memcmp(key, kCounting, 16), 0);
  std::memset(key, 0xee, 16);
  ASSERT_TRUE(Key("66051,67438087,134810123,202182159", key));
  EXPECT_EQ(std::memcmp(key, kCounting, 16), 0);
}

TEST(ParseKey, TheNullKeysTextsAreAcceptedNotRejected) {
  unsigned char key[16];
  for (const char* text : {Quarn::NullBase64Key, Quarn::NullStringKey, "0,0,0,0"}) {
    // The return value alone tells success from failure, so a key of zeros is an ordinary result.
    // The fill proves that the zeros were written by the parse.
    std::memset(key, 0xee, 16);
    ASSERT_TRUE(Key(text, key)) << text;
    EXPECT_EQ(std::memcmp(key, Quarn::NullKey, 16), 0) << text;
  }
}

TEST(ParseKey, RejectsWhatTheLibraryRejectsAndOtherLengths) {
  unsigned char key[16];
  std::memset(key, 0xee, 16);
  // Twenty-two base64 characters carry 132 bits for a 128-bit key, so the last one has four spare
  // bits that must be zero. A final "A" leaves them clear, while the "B" of the third text sets
  // one and is rejected. Other cases are one character short or long in either form, or use
  // characters outside the alphabet.
  for (const char* bad :
       {"", "x", "AwIBAAcGBQQLCgkIDw4NDB", "AwIBAAcGBQQLCgkIDw4ND", "AwIBAAcGBQQLCgkIDw4NDAA",
        "AAAAAAAAAAAAAAAAAAAA==", "zz010203-0405-0607-0809-0a0b0c0d0e0f",
        "00010203-0405-0607-0809-0a0b0c0d0e0", "00010203-0405-0607-0809-0a0b0c0d0e0f0"}) {
    EXPECT_FALSE(Key(bad, key)) << '"' << bad << '"';
  }
  // Checked once after the whole loop: no rejected text may have touched the key, not even one
  // whose early characters were valid.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(key[i], 0xee);
  // A terminator within the text ends nothing: the text is rejected.
  const std::string withNul("AwIBAAcGBQQLCgkIDw4\0DA", 22);
  // The text has 22 characters with the NUL counted, the right length for base64, so only a look
  // at the characters can reject it. The explicit count in the constructor is what keeps the NUL
  // in the string.
  EXPECT_FALSE(Key(withNul, key));
}

TEST(ParseKey, ATextWithACommaIsTheIntegerForm) {
  // 36 characters that KeyFromString would read (signs and digits at every
  // field start), but it is an integer text and means four integers.
  const std::string ints = "2000000000,-2000000000,2000000000,12";
  // Guards the premise of the test: 10 + 11 + 10 + 2 digits and signs plus 3 commas make 36, the
  // length of the hyphenated form. With another length the two readings would no longer compete.
  ASSERT_EQ(ints.size(), 36u);
  unsigned char key[16];
  ASSERT_TRUE(Key(ints, key));
  int back[4];
  Quarn::KeyToInts(key, back);
  EXPECT_EQ(back[0], 2000000000);
  EXPECT_EQ(back[1], -2000000000);
  EXPECT_EQ(back[2], 2000000000);
  EXPECT_EQ(back[3], 12);
  // And a hyphenated text with commas in place of the hyphens is not.
  EXPECT_FALSE(Key("00010203,0405,0607,0809,0a0b0c0d0e0f", key));
}

TEST(WriteForms, WritesTheChosenForms) {
  using quarn_id::Form;
  EXPECT_EQ(Forms(kCounting, Form::kString), "00010203-0405-0607-0809-0a0b0c0d0e0f\n");
  EXPECT_EQ(Forms(kCounting, Form::kBase64), "AwIBAAcGBQQLCgkIDw4NDA\n");
  EXPECT_EQ(Forms(kCounting, Form::kInts), "66051,67438087,134810123,202182159\n");
  // kAll joins the string, base64 and integer forms with single spaces and ends with one newline.
  // The RFC form is not among them.
  EXPECT_EQ(Forms(kCounting, Form::kAll),
            "00010203-0405-0607-0809-0a0b0c0d0e0f AwIBAAcGBQQLCgkIDw4NDA "
            "66051,67438087,134810123,202182159\n");
  unsigned char ones[16];
  std::memset(ones, 0xff, 16);
  EXPECT_EQ(Forms(ones, Form::kInts), "-1,-1,-1,-1\n");
  // Every group is 80 00 00 00, which is INT_MIN, the longest int in decimal with its 11
  // characters.
  unsigned char lowest[16] = {0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0, 0};
  const std::string longest = Forms(lowest, Form::kAll);
  EXPECT_EQ(longest,
            "80000000-8000-0000-8000-000080000000 AAAAgAAAAIAAAACAAAAAgA "
            "-2147483648,-2147483648,-2147483648,-2147483648\n");
  // Exact equality, so the constant is neither too small nor padded: 36 + 1 + 22 + 1 + 47 + 1 =
  // 108, where 47 is four integers of 11 characters and three commas. A change to the forms in
  // kAll must change the constant too.
  EXPECT_EQ(longest.size(), quarn_id::kMaxFormsLine);
}

TEST(WriteInts, EveryDigitCountAndSignWithinItsRoom) {
  // Each power of ten starts a wider number; the writer stays inside the
  // room it is given, which guard bytes on either side show.
  std::vector<int> values = {0, INT_MAX, INT_MIN, INT_MIN + 1};
  // The loop variable is a long long because the last step takes it to 10^10, beyond int, before
  // the condition ends the loop. The values pushed reach at most 1000000001 in size, so the casts
  // lose nothing.
  for (long long power = 10; power <= 1000000000; power *= 10) {
    for (long long value : {power - 1, power, power + 1}) {
      values.push_back(static_cast<int>(value));
      values.push_back(static_cast<int>(-value));
    }
  }
  for (int value : values) {
    SCOPED_TRACE(value);
    const int ints[4] = {value, 1, 0, value};  // first and last: at both edges
    unsigned char key[16];
    ASSERT_TRUE(Quarn::KeyFromInts(ints, key));
    // One guard byte, the longest text the writer may produce, and one more guard byte.
    char room[1 + quarn_id::kIntsMaxLength + 1];
    std::memset(room, '#', sizeof room);
    const char* const start = room + 1;
    const char* const end = quarn_id::WriteInts(key, room + 1);
    // These two bounds are assertions because the string built from start to end below needs a
    // valid range.
    ASSERT_GE(end, start);
    ASSERT_LE(end, start + quarn_id::kIntsMaxLength);
    const std::string expected = std::to_string(value) + ",1,0," + std::to_string(value);
    EXPECT_EQ(std::string(start, end), expected);
    EXPECT_EQ(room[0], '#') << "a byte before the room";
    // Starts at the end of the text and not at the last guard, so room left over by a short text
    // must be untouched as well. A terminator written after the text would fail here.
    for (const char* p = end; p < room + sizeof room; ++p) EXPECT_EQ(*p, '#') << "past the end";
  }
}

TEST(WriteForms, EveryFormReadsBack) {
  for (int i = 0; i < 1000; ++i) {
    const Quarn::Identity id;
    unsigned char key[16];
    id.key(key);
    // kAll is left out because it holds three texts, and kRfc because the default reading would
    // take its 36 characters as the string form and give a key with other byte order.
    for (quarn_id::Form form :
         {quarn_id::Form::kString, quarn_id::Form::kBase64, quarn_id::Form::kInts}) {
      std::string text = Forms(key, form);
      // ParseKey wants the bare text; a trailing newline would make the length wrong or count as
      // junk.
      text.pop_back();  // the newline
      unsigned char back[16];
      ASSERT_TRUE(Key(text, back)) << text;
      ASSERT_EQ(std::memcmp(back, key, 16), 0) << text;
    }
  }
}

TEST(ParseKey, StrictAndRfcReadings) {
  // The first member is strict and the second rfc; the default has both off.
  const quarn_id::Reading lenient, strict{true, false}, rfc{false, true}, strictRfc{true, true};
  // In the lenient reading blanks in base64 count as zero bits: "Dw" and four blanks decode to 0f
  // 00 00 00, which reversed within the group gives the ending 0000000f. Strict refuses that and
  // the plus separators but still takes capital hex digits. The rfc reading changes the
  // hexadecimal texts only, so base64 gives the same key; braces and the URN prefix are accepted
  // there, and braces are refused again when strict is added.
  const struct {
    std::string text;
    quarn_id::Reading reading;
    const char* key;  // hyphenated, or nullptr: rejected
  } cases[] = {
      {"00010203+0405+0607+0809+0a0b0c0d0e0f", lenient, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"00010203+0405+0607+0809+0a0b0c0d0e0f", strict, nullptr},
      {"00010203-0405-0607-0809-0A0B0C0D0E0F", strict, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"AwIBAAcGBQQLCgkIDw    ", lenient, "00010203-0405-0607-0809-0a0b0000000f"},
      {"AwIBAAcGBQQLCgkIDw    ", strict, nullptr},
      {"AwIBAAcGBQQLCgkIDw4NDA", strict, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"66051,67438087,134810123,202182159", strict, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"03020100-0504-0706-0809-0a0b0c0d0e0f", rfc, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"03020100-0504-0706-0809-0A0B0C0D0E0F", strictRfc, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"03020100+0504+0706+0809+0a0b0c0d0e0f", rfc, nullptr},  // no other separators
      {"{03020100-0504-0706-0809-0a0b0c0d0e0f}", rfc, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"URN:uuid:030201000504070608090a0b0c0d0e0f", rfc, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"{03020100-0504-0706-0809-0a0b0c0d0e0f}", strictRfc, nullptr},
      {"AwIBAAcGBQQLCgkIDw4NDA", rfc, "00010203-0405-0607-0809-0a0b0c0d0e0f"},
      {"AwIBAAcGBQQLCgkIDw    ", strictRfc, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\" strict " + std::to_string(c.reading.strict) + " rfc " +
                 std::to_string(c.reading.rfc));
    unsigned char key[16];
    std::memset(key, 0xee, 16);
    const bool ok = quarn_id::ParseKey(c.text.data(), c.text.size(), key, c.reading);
    ASSERT_EQ(ok, c.key != nullptr);
    char text[37];
    // Formatted whether or not the parse succeeded. After a rejection the text must show the 0xee
    // fill, so the one comparison checks both the value read and that a failure writes nothing.
    Quarn::KeyToString(key, text);
    EXPECT_STREQ(text, ok ? c.key : "eeeeeeee-eeee-eeee-eeee-eeeeeeeeeeee");
  }
}

TEST(ParseForm, NamesEveryForm) {
  using quarn_id::Form;
  Form form = Form::kAll;
  // "all" must stay last: it leaves form at kAll, the value the rejection loop below expects to
  // find unchanged.
  for (const auto& c : {std::make_pair("string", Form::kString), std::make_pair("base64", Form::kBase64),
                        std::make_pair("ints", Form::kInts), std::make_pair("rfc", Form::kRfc),
                        std::make_pair("all", Form::kAll)}) {
    ASSERT_TRUE(quarn_id::ParseForm(c.first, form)) << c.first;
    EXPECT_EQ(form, c.second) << c.first;
  }
  // Names match whole and in lower case: no capitals, no trailing blank, no shortened name.
  for (const char* bad : {"", "RFC", "hex", "rfc ", "al"}) {
    EXPECT_FALSE(quarn_id::ParseForm(bad, form)) << bad;
    EXPECT_EQ(form, Form::kAll);
  }
  // The RFC text reverses the bytes of the first three fields, so 00010203-0405-0607 becomes
  // 03020100-0504-0706, and leaves the last eight bytes in order.
  EXPECT_EQ(Forms(kCounting, Form::kRfc), "03020100-0504-0706-0809-0a0b0c0d0e0f\n");
}

// The flag decides the separator: a block that is not the first begins with an empty line. The
// read form is fixed to kString, matching the hyphenated text the key is built from.
std::string Block(const char* hyphenated, bool first) {
  char out[quarn_id::kMaxInspect];
  const char* end = quarn_id::WriteInspectBlock(Quarn::Identity(hyphenated), quarn_id::ReadForm::kString,
                                                    first, out);
  return std::string(out, static_cast<std::size_t>(end - out));
}

std::string Json(const char* hyphenated) {
  char out[quarn_id::kMaxInspect];
  const char* end = quarn_id::WriteInspectJson(Quarn::Identity(hyphenated), quarn_id::ReadForm::kString, out);
  return std::string(out, static_cast<std::size_t>(end - out));
}

TEST(Inspect, TheFieldsOfAGeneratedKey) {
  // 2026-12-22 17:35:07.1234567 UTC, clock sequence 0x094b, node f8d7aebfbf59
  // (Python: uuid.UUID(bytes_le=...) gives the same time, clock_seq and node).
  const char kKey[] = "076e6507-2efe-f111-894b-f8d7aebfbf59";
  // The whole block is compared where the installed command writes it
  // (tools/quarn-id-fields_test.cpp); here, the separator of later blocks.
  EXPECT_EQ(Block(kKey, false), "\n" + Block(kKey, true));
  // Position 0 means that the first block starts with its label and no empty line, and that the
  // value begins in column 16.
  EXPECT_EQ(Block(kKey, true).rfind("identity        076e6507-", 0), 0u);
  // The identity and the uuid show the same key in two byte orders: f111 in the first is 11f1 in
  // the second, where the leading 1 is the version. The clock sequence is 894b without its two
  // variant bits, 0x094b or 2379.
  EXPECT_EQ(Json(kKey),
            "{\"identity\":\"076e6507-2efe-f111-894b-f8d7aebfbf59\","
            "\"base64\":\"B2VuBxHx/i7X+EuJWb+/rg\","
            "\"integers\":\"124675335,788459793,-1991509801,-1363165351\","
            "\"uuid\":\"07656e07-fe2e-11f1-894b-f8d7aebfbf59\",\"read_as\":\"string\",\"version\":1,"
            "\"variant\":\"DCE\","
            "\"time\":\"2026-12-22T17:35:07.1234567Z\",\"clock_sequence\":2379,"
            "\"node\":\"f8d7aebfbf59\"}\n");
}

TEST(Inspect, KeysThatAreNotGeneratedOnes) {
  // The version is the top digit of the third field after its bytes are swapped: 0607 reads as
  // 0706, hence 0. The variant is the top bits of the ninth byte: 08 starts with 0, c8 with 110
  // and ff with 111.
  const struct {
    const char* key;
    const char* version;  // as the block shows it
    const char* variant;
    const char* jsonVariant;
  } cases[] = {
      {"ffffffff-ffff-ffff-ffff-ffffffffffff", "15 (a generated key has 1)",
       "111 (a generated key has 10)", "\"version\":15,\"variant\":\"other\""},
      {"00010203-0405-0607-0809-0a0b0c0d0e0f", "0 (a generated key has 1)",
       "0 (a generated key has 10)", "\"version\":0,\"variant\":\"NCS\""},
      {"00010203-0405-0607-c809-0a0b0c0d0e0f", "0 (a generated key has 1)",
       "110 (a generated key has 10)", "\"version\":0,\"variant\":\"Microsoft\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string block = Block(c.key, true);
    // The newline belongs to the search, so a line with anything more after the expected text does
    // not match.
    EXPECT_NE(block.find(std::string("version         ") + c.version + "\n"), std::string::npos)
        << block;
    EXPECT_NE(block.find(std::string("variant         ") + c.variant + "\n"), std::string::npos)
        << block;
    EXPECT_NE(Json(c.key).find(c.jsonVariant), std::string::npos) << Json(c.key);
  }
  // The longest texts and the latest time fit.
  const std::string longest = Json("80000000-8000-0000-ff00-000080000000");
  EXPECT_LT(longest.size(), quarn_id::kMaxInspect);
  EXPECT_NE(Json("ffffffff-ffff-ffff-ffff-ffffffffffff").find("\"time\":\"5236-03-31T21:21:00.6846975Z\""),
            std::string::npos);
}

// The RFC's examples of every version (Appendices A and B) and the latest
// time-ordered key: each version's own fields, its time in the layout of its
// version, as the RFC gives them: versions 1 and 6 name one instant,
// 2022-02-22 19:22:22 UTC, clock sequence 0x33c8 and node 9f6bdeced846.
TEST(Inspect, EachVersionsOwnFields) {
  // Versions 1 and 6 show seven decimals, a clock sequence and a node. Version 7 shows its first
  // 48 bits as milliseconds, 0x017f22e279b0 being 1645557742000, and three decimals. The rest
  // carry no fields of their own. The clock sequence is b3c8 without its two variant bits, 0x33c8.
  const struct {
    const char* rfc;
    const char* json;   // the members after "variant"
    const char* block;  // the lines between "uuid" and "variant"
  } cases[] = {
      {"c232ab00-9414-11ec-b3c8-9f6bdeced846",
       ",\"time\":\"2022-02-22T19:22:22.0000000Z\",\"clock_sequence\":13256,"
       "\"node\":\"9f6bdeced846\"}",
       "timestamp       2022-02-22T19:22:22.0000000Z\nclock sequence  13256 (0x33c8)\n"
       "node            9f6bdeced846\nversion         1 (a generated key's)\n"},
      {"1ec9414c-232a-6b00-b3c8-9f6bdeced846",
       ",\"time\":\"2022-02-22T19:22:22.0000000Z\",\"clock_sequence\":13256,"
       "\"node\":\"9f6bdeced846\"}",
       "timestamp       2022-02-22T19:22:22.0000000Z\nclock sequence  13256 (0x33c8)\n"
       "node            9f6bdeced846\nversion         6 (time-sorted)\n"},
      {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f",
       ",\"unix_time_ms\":1645557742000,\"time\":\"2022-02-22T19:22:22.000Z\"}",
       "unix time       1645557742000 ms (2022-02-22T19:22:22.000Z)\n"
       "version         7 (time-ordered)\n"},
      {"ffffffff-ffff-7fff-bfff-ffffffffffff",
       ",\"unix_time_ms\":281474976710655,\"time\":\"+10889-08-02T05:31:50.655Z\"}",
       "unix time       281474976710655 ms (+10889-08-02T05:31:50.655Z)\n"
       "version         7 (time-ordered)\n"},
      {"5df41881-3aed-3515-88a7-2f4a814cf09e", "}", "version         3 (name-based, MD5)\n"},
      {"919108f7-52d1-4320-9bac-f847db4148a8", "}", "version         4 (random)\n"},
      {"2ed6657d-e927-568b-95e1-2665a8aea6a2", "}", "version         5 (name-based, SHA-1)\n"},
      {"2489e9ad-2ee2-8e00-8ec9-32d5f69181c0", "}", "version         8 (custom)\n"},
      {"5c146b14-3c52-8afd-938a-375d0df1fbf6", "}", "version         8 (custom)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rfc);
    const std::optional<Quarn::Identity> id = Quarn::Identity::parseRfc(c.rfc);
    ASSERT_TRUE(id.has_value());
    char out[quarn_id::kMaxInspect];
    const std::string json(out, quarn_id::WriteInspectJson(*id, quarn_id::ReadForm::kRfc, out));
    const std::string variant = "\"variant\":\"DCE\"";
    ASSERT_NE(json.find(variant), std::string::npos) << json;
    // Compares all that follows the variant up to the end of the line, so a member that does not
    // belong to the version fails too. For the name-based and random keys only the closing brace
    // may follow.
    EXPECT_EQ(json.substr(json.find(variant) + variant.size()), std::string(c.json) + "\n");
    // The buffer is used again here, which is fine because json already holds its own copy.
    const std::string block(out,
                            quarn_id::WriteInspectBlock(*id, quarn_id::ReadForm::kRfc, true, out));
    const std::string uuid = std::string("uuid            ") + c.rfc + "\n";
    ASSERT_NE(block.find(uuid), std::string::npos) << block;
    // The slice runs from the end of the uuid line to the variant line, so it holds the version's
    // fields and the version line and would show any extra line between them.
    const std::size_t from = block.find(uuid) + uuid.size();
    EXPECT_EQ(block.substr(from, block.find("variant ") - from), c.block);
  }
}

TEST(FormatTimestamp, CivilDatesAcrossTheWholeRange) {
  // The remaining dates sit on the leap year rules: 1600 and 2000 have a 29 February, while 1900
  // and 2100 do not.
  EXPECT_EQ(When(0), "1582-10-15T00:00:00.0000000Z");
  EXPECT_EQ(When(122192928000000000u), "1970-01-01T00:00:00.0000000Z");
  EXPECT_EQ(When(131711184005000000u), "2000-02-29T12:00:00.5000000Z");
  EXPECT_EQ(When(5482944000000000u), "1600-02-29T00:00:00.0000000Z");
  EXPECT_EQ(When(100154016000000000u), "1900-03-01T00:00:00.0000000Z");
  EXPECT_EQ(When(163268351999999999u), "2100-02-28T23:59:59.9999999Z");
  // The largest 60-bit timestamp, far beyond any 32-bit time_t.
  EXPECT_EQ(When(1152921504606846975u), "5236-03-31T21:21:00.6846975Z");
  EXPECT_EQ(When(2656215935999999999u), "9999-12-31T23:59:59.9999999Z");
}

// Years past 9999 in ISO 8601's expanded form (dates from GNU date), and the
// places of the second cut, not rounded.
TEST(FormatTimestamp, ExpandedYearsAndFewerDecimals) {
  // One unit after the last timestamp of the previous test, where the year gains its fifth digit
  // and its plus sign.
  EXPECT_EQ(When(2656215936000000000u), "+10000-01-01T00:00:00.0000000Z");
  // The last millisecond of a time-ordered key: 2^48 - 1 ms after 1970.
  EXPECT_EQ(When(2936942695106550000u, 3), "+10889-08-02T05:31:50.655Z");
  EXPECT_EQ(When(18446744073709551615u), "+60038-03-11T05:36:10.9551615Z");
  // The largest 64-bit value gives a five-digit year with seven decimals, 30 characters in all,
  // and must stay within the constant.
  EXPECT_LE(When(18446744073709551615u).size(), quarn_id::kMaxIsoTimestamp);
  // The second here is 0.9999999, so rounding would carry into 12:00:01. With no decimals the
  // point is dropped as well.
  EXPECT_EQ(When(131711184009999999u, 3), "2000-02-29T12:00:00.999Z");
  EXPECT_EQ(When(131711184009999999u, 1), "2000-02-29T12:00:00.9Z");
  EXPECT_EQ(When(131711184009999999u, 0), "2000-02-29T12:00:00Z");
}

TEST(CivilFromDays, AgreesWithADayByDayCount) {
  // Walk day by day from 1582-10-15 for 1200 years, counting the calendar.
  std::int64_t y = 1582;
  unsigned m = 10, d = 15;
  // A second, plain statement of the Gregorian rule, kept independent of CivilFromDays so that the
  // two can disagree.
  auto daysIn = [](std::int64_t year, unsigned month) -> unsigned {
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
  };
  // Day 0 is 1970-01-01, and -141427 is 1582-10-15, so negative days are covered. 1200 * 366 is
  // 439200 days, a little more than three full 400-year cycles of 146097 days.
  for (std::int64_t day = -141427; day < -141427 + 1200 * 366; ++day) {
    std::int64_t year;
    unsigned month, dom;
    quarn_id::CivilFromDays(day, year, month, dom);
    // Assertions, so that the walk stops at the first wrong day and does not report every later
    // one.
    ASSERT_EQ(year, y) << day;
    ASSERT_EQ(month, m) << day;
    ASSERT_EQ(dom, d) << day;
    // The count moves on only after the comparison, so y, m and d always name the day being
    // checked.
    if (++d > daysIn(y, m)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
  }
}

}  // namespace
