// The installed quarn-id command's convert verb (testing/QuarnId.h): every
// form read and printed, the null key, rejected texts, standard input among
// the arguments and in long streams, the RFC text both ways, and --strict.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "testing/Process.h"
#include "testing/QuarnId.h"

namespace {

using quarn_test::QuarnId;

// The three forms of the key 00 01 02 ... 0f.
const char kCountingAll[] =
    "00010203-0405-0607-0809-0a0b0c0d0e0f AwIBAAcGBQQLCgkIDw4NDA "
    "66051,67438087,134810123,202182159";

TEST_F(QuarnId, ConvertReadsEveryFormAndPrintsAll) {
  // The last argument repeats the second in capitals. The output is in lower case for both, so all
  // four lines are the same.
  const quarn_test::RunResult r = Run({"convert", "AwIBAAcGBQQLCgkIDw4NDA", "00010203-0405-0607-0809-0a0b0c0d0e0f",
                        "66051,67438087,134810123,202182159", "00010203-0405-0607-0809-0A0B0C0D0E0F"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string line = std::string(kCountingAll) + "\n";
  EXPECT_EQ(r.out, line + line + line + line);
  EXPECT_EQ(Run({"convert", "--format", "base64", "00010203-0405-0607-0809-0a0b0c0d0e0f"}).out,
            "AwIBAAcGBQQLCgkIDw4NDA\n");
  EXPECT_EQ(Run({"convert", "-f", "string", "AwIBAAcGBQQLCgkIDw4NDA"}).out,
            "00010203-0405-0607-0809-0a0b0c0d0e0f\n");
  // The option stands before the verb here and after it in the lines above; both orders must work.
  EXPECT_EQ(Run({"-f", "ints", "convert", "AwIBAAcGBQQLCgkIDw4NDA"}).out,
            "66051,67438087,134810123,202182159\n");
  // Negative integers follow "--", as options end there.
  const quarn_test::RunResult neg = Run({"convert", "-f", "base64", "--", "-1,-1,-1,-1", "-2147483648,0,0,0"});
  ASSERT_EQ(neg.status, 0) << neg.err;
  EXPECT_EQ(neg.out, "/////////////////////w\nAAAAgAAAAAAAAAAAAAAAAA\n");
}

TEST_F(QuarnId, ConvertAcceptsTheNullKeysTexts) {
  const quarn_test::RunResult r = Run({"convert", Quarn::NullBase64Key, Quarn::NullStringKey, "0,0,0,0"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The expected line is built from the library's own constants, so the command must print the
  // same texts it was given.
  const std::string line = std::string(Quarn::NullStringKey) + " " + Quarn::NullBase64Key + " 0,0,0,0\n";
  EXPECT_EQ(r.out, line + line + line);
}

TEST_F(QuarnId, ConvertNamesEachRejectedTextAndGoesOn) {
  const quarn_test::RunResult r = Run({"convert", "AwIBAAcGBQQLCgkIDw4NDA", "not-an-identity", "AwIBAAcGBQQLCgkIDw4NDB",
                        "1,2,3", "1,2,3,4,5", "2147483648,0,0,0", "1,2,3,x", "1, 2,3,4", "",
                        "00010203-0405-0607-0809-0a0b0c0d0e0f"});
  // One rejected text is enough for status 1, even though the good texts around the bad ones are
  // still converted and printed.
  EXPECT_EQ(r.status, 1);
  const std::string line = std::string(kCountingAll) + "\n";
  EXPECT_EQ(r.out, line + line);
  // The quotes are part of the search: without them "1,2,3" would also be found in the message for
  // "1,2,3,4,5". The empty text must be named too, as a pair of quotes.
  for (const char* rejected : {"\"not-an-identity\"", "\"AwIBAAcGBQQLCgkIDw4NDB\"", "\"1,2,3\"",
                               "\"1,2,3,4,5\"", "\"2147483648,0,0,0\"", "\"1,2,3,x\"",
                               "\"1, 2,3,4\"", "\"\""}) {
    EXPECT_NE(r.err.find(rejected), std::string::npos) << rejected << " in " << r.err;
  }
  // One line of errors for each of the eight rejected texts, and nothing else.
  EXPECT_EQ(Lines(r.err).size(), 8u) << r.err;
}

TEST_F(QuarnId, StandardInputOneIdentityPerLine) {
  // Lines longer than one read of the input (a megabyte) are met in pieces.
  const std::string overlong(10000, 'A');
  // Blank for several reads in a row, so the command has to remember across reads that it has seen
  // nothing but blanks on this line. In the next string the first other character comes only after
  // two million blanks and must still turn the line into a rejected one.
  const std::string blankAcrossReads(3000000, ' ');
  const std::string junkAfterBlanks = std::string(2000000, ' ') + "x";
  const std::string input = std::string("AwIBAAcGBQQLCgkIDw4NDA\n") +
                            "00010203-0405-0607-0809-0a0b0c0d0e0f\r\n" +  // CRLF
                            "\n" +                                         // 3: empty, skipped
                            " \t \v\f\n" +                                 // 4: blank, skipped
                            "66051,67438087,134810123,202182159\n" +
                            overlong + "\n" +          // 6: rejected, cut short
                            blankAcrossReads + "\n" +  // 7: blank, skipped
                            junkAfterBlanks + "\n" +   // 8: rejected
                            "junk\n" +                 // 9: rejected
                            "\r\n" +                   // 10: blank, skipped
                            "AwIBAAcGBQQLCgkIDw4NDA";  // 11 has no newline
  const quarn_test::RunResult r = Run({"convert", "-"}, input);
  EXPECT_EQ(r.status, 1);
  const std::string line = std::string(kCountingAll) + "\n";
  EXPECT_EQ(r.out, line + line + line + line);
  const auto errors = Lines(r.err);
  ASSERT_EQ(errors.size(), 3u) << r.err.substr(0, 1000);
  // Skipped lines still count, which is why the numbers are 6, 8 and 9 and not positions among the
  // lines that hold text.
  EXPECT_EQ(errors[0].rfind("quarn-id: line 6:", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("AAAA...\""), std::string::npos) << "an overlong line is cut short";
  // The message stays short although the line has 10000 characters.
  EXPECT_LT(errors[0].size(), 200u);
  EXPECT_EQ(errors[1].rfind("quarn-id: line 8:", 0), 0u) << errors[1].substr(0, 200);
  EXPECT_EQ(errors[2], "quarn-id: line 9: not an identity: \"junk\"");

  // Input of blank lines alone holds nothing to convert, and nothing wrong.
  const quarn_test::RunResult blank = Run({"convert", "-"}, "\n \n\t\r\n" + blankAcrossReads);
  EXPECT_EQ(blank.status, 0) << blank.err.substr(0, 200);
  EXPECT_EQ(blank.out, "");
  EXPECT_EQ(blank.err, "");
}

TEST_F(QuarnId, StandardInputAmongArgumentsInOrder) {
  // The "-" stands between two arguments, and the line read from standard input must come out
  // between their results, not before or after them.
  const quarn_test::RunResult r = Run({"convert", "-f", "string", "AAAAAAAAAAAAAAAAAAAAAA", "-",
                        "AwIBAAcGBQQLCgkIDw4NDA"},
                       "/////////////////////w\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "00000000-0000-0000-0000-000000000000\n"
            "ffffffff-ffff-ffff-ffff-ffffffffffff\n"
            "00010203-0405-0607-0809-0a0b0c0d0e0f\n");
  EXPECT_EQ(Run({"convert", "-"}, "").out, "") << "empty input, nothing to do";
}

TEST_F(QuarnId, StreamsManyLines) {
  // 300000 lines of fresh keys in all three forms, converted in one run and
  // compared line by line with the library's own forms.
  constexpr int kLines = 300000;
  std::string input, expected;
  // The reservations cover the longest lines: an input line averages at most 36 bytes over the
  // three forms with its newline, and an output line has at most 108.
  input.reserve(kLines * 40);
  expected.reserve(kLines * 110);
  for (int i = 0; i < kLines; ++i) {
    const Quarn::Identity id;
    unsigned char key[16];
    id.key(key);
    const std::string all = AllForms(key);
    // Cuts one form out of the joined line, changing from line to line: the string form is the
    // first 36 characters, base64 the 22 from position 37, and the integers run from 60 to the
    // end. A change to the order of the forms would break these offsets.
    switch (i % 3) {
      case 0:
        input += all.substr(0, 36);
        break;
      case 1:
        input += all.substr(37, 22);
        break;
      default:
        input += all.substr(60);
        break;
    }
    input += '\n';
    expected += all;
    expected += '\n';
  }
  const quarn_test::RunResult r = Run({"convert", "-"}, input);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 500);
  // The size is compared first, and the contents through a plain bool, so that a failure does not
  // print two texts of many megabytes.
  ASSERT_EQ(r.out.size(), expected.size());
  EXPECT_TRUE(r.out == expected);
}

TEST_F(QuarnId, TheStandardUuidText) {
  // Fresh identities as the RFC text: version 1 at position 14 and the
  // variant at 19, as uuidgen -t prints them.
  const quarn_test::RunResult r = Run({"generate", "-n", "50", "-f", "rfc"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 50u);
  for (const std::string& line : lines) {
    const std::optional<Quarn::Identity> id = Quarn::Identity::parseRfc(line);
    ASSERT_TRUE(id.has_value()) << line;
    // The third group starts at 8 + 1 + 4 + 1 = 14 and the fourth five characters later, at 19.
    // The variant bits 10 allow only 8, 9, a or b as the first digit there.
    EXPECT_EQ(line[14], '1') << line;
    EXPECT_NE(std::strchr("89ab", line[19]), nullptr) << line;
    EXPECT_EQ(id->version(), 1);
  }
  EXPECT_EQ(Run({"convert", "-f", "rfc", "AwIBAAcGBQQLCgkIDw4NDA"}).out,
            "03020100-0504-0706-0809-0a0b0c0d0e0f\n");
  // Reading it: --from rfc takes 36-character texts as the RFC text.
  const quarn_test::RunResult back = Run({"convert", "--from", "rfc", "03020100-0504-0706-0809-0a0b0c0d0e0f",
                           "03020100-0504-0706-0809-0A0B0C0D0E0F", "AwIBAAcGBQQLCgkIDw4NDA",
                           "03020100+0504-0706-0809-0a0b0c0d0e0f"});
  EXPECT_EQ(back.status, 1);
  const std::string line = std::string(kCountingAll) + "\n";
  // Three of the four texts are read. The base64 one is unaffected by --from rfc, and the one with
  // a plus sign is rejected, although the default reading takes plus signs as separators.
  EXPECT_EQ(back.out, line + line + line);
  EXPECT_NE(back.err.find("\"03020100+0504-0706-0809-0a0b0c0d0e0f\""), std::string::npos) << back.err;
  // Covers the joined spelling of the option and shows that it applies to lines of standard input
  // as well as to arguments.
  EXPECT_EQ(Run({"convert", "--from=rfc", "-f", "rfc", "-"}, "03020100-0504-0706-0809-0a0b0c0d0e0f\n").out,
            "03020100-0504-0706-0809-0a0b0c0d0e0f\n");
}

TEST_F(QuarnId, StrictRejectsTheLenientTexts) {
  // One text for each leniency: other separators, a blank in place of a hex digit, and blanks in
  // base64.
  const std::vector<std::string> lenient = {"00010203+0405+0607+0809+0a0b0c0d0e0f",
                                            " 0010203-0405-0607-0809-0a0b0c0d0e0f",
                                            "AwIBAAcGBQQLCgkIDw    "};
  std::vector<std::string> args = {"convert", "-f", "string"};
  args.insert(args.end(), lenient.begin(), lenient.end());
  const quarn_test::RunResult loose = Run(args);
  EXPECT_EQ(loose.status, 0) << loose.err;
  EXPECT_EQ(Lines(loose.out).size(), 3u);
  // Goes in right after the verb, so the second run differs from the first by this option alone.
  args.insert(args.begin() + 1, "--strict");
  const quarn_test::RunResult strict = Run(args);
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(Lines(strict.err).size(), 3u) << strict.err;
  // Strict still accepts capital hex digits and both forms, here through standard input.
  const quarn_test::RunResult canonical = Run({"convert", "--strict", "-f", "string", "-"},
                               "00010203-0405-0607-0809-0A0B0C0D0E0F\nAwIBAAcGBQQLCgkIDw4NDA\n");
  EXPECT_EQ(canonical.status, 0) << canonical.err;
  EXPECT_EQ(canonical.out,
            "00010203-0405-0607-0809-0a0b0c0d0e0f\n00010203-0405-0607-0809-0a0b0c0d0e0f\n");
}

}  // namespace
