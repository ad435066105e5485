// The installed quarn-id command, run as a user runs it: the program under
// the temporary install prefix (environment variable QUARN_ID), with no
// LD_LIBRARY_PATH, in an empty working directory, its standard input a
// pipe and its standard output a file. Expected forms come from the library
// itself.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include "testing/Process.h"
#include "testing/PythonOracle.h"
#include "testing/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

class QuarnId : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* program = std::getenv("QUARN_ID");
    ASSERT_NE(program, nullptr) << "QUARN_ID names the installed command";
    program_ = program;
    dir_ = std::make_unique<quarn_test::TempDir>("quarn-id-test");
    ASSERT_TRUE(dir_->made());
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // Runs the command with `args`, `input` as standard input, and standard
  // output to `outPath` (a file of the test's by default).
  static quarn_test::RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                                   const std::string& outPath = "") {
    quarn_test::Command command;
    command.program = program_;
    command.args = args;
    command.dir = dir_->path();
    command.unset = {"LD_LIBRARY_PATH"};
    command.outFile = outPath.empty() ? *dir_ / "out" : outPath;
    quarn_test::RunResult r = quarn_test::RunProgram(command, input);
    if (outPath.empty()) r.out = dir_->Read("out");
    return r;
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The line `convert` prints for a key: hyphenated, Base64, integers.
  static std::string AllForms(const unsigned char* key) {
    char text[37], base64[23];
    int ints[4];
    Quarn::KeyToString(key, text);
    Quarn::KeyToBase64(key, base64);
    Quarn::KeyToInts(key, ints);
    return std::string(text) + " " + base64 + " " + std::to_string(ints[0]) + "," +
           std::to_string(ints[1]) + "," + std::to_string(ints[2]) + "," +
           std::to_string(ints[3]);
  }

  static std::string program_;
  static std::unique_ptr<quarn_test::TempDir> dir_;
};

std::string QuarnId::program_;
std::unique_ptr<quarn_test::TempDir> QuarnId::dir_;

// The three forms of the key 00 01 02 ... 0f.
const char kCountingAll[] =
    "00010203-0405-0607-0809-0a0b0c0d0e0f AwIBAAcGBQQLCgkIDw4NDA "
    "66051,67438087,134810123,202182159";

// A fresh key's hyphenated form: version 1 (byte 7 at positions 16-17 lies in
// 0x10-0x1f) and the RFC 4122 variant (byte 8 at 19-20 lies in 0x80-0xbf).
bool LooksGenerated(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen != (text[i] == '-')) return false;
    if (!hyphen && std::strchr("0123456789abcdef", text[i]) == nullptr) return false;
  }
  return text[16] == '1' && std::strchr("89ab", text[19]) != nullptr;
}

TEST_F(QuarnId, IsTheInstalledProgram) {
  struct stat st;
  ASSERT_EQ(stat(program_.c_str(), &st), 0) << program_;
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_NE(program_.find("/bin/quarn-id"), std::string::npos) << program_;
}

TEST_F(QuarnId, PrintsOneFreshIdentityHyphenated) {
  const quarn_test::RunResult r = Run({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_TRUE(LooksGenerated(lines[0])) << lines[0];
  EXPECT_FALSE(Quarn::Identity(lines[0].c_str()).isNull());
}

TEST_F(QuarnId, CountPrintsThatManyDistinctIdentities) {
  const quarn_test::RunResult r = Run({"-C", "5000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 5000u);
  std::set<std::string> distinct(lines.begin(), lines.end());
  EXPECT_EQ(distinct.size(), 5000u);
  for (const std::string& line : lines) ASSERT_TRUE(LooksGenerated(line)) << line;

  EXPECT_EQ(Run({"--count=3"}).out.size(), 3u * 37u);
  const quarn_test::RunResult none = Run({"-C", "0"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
}

// -n was the count before -C: without -m or -s it still is, with a note.
TEST_F(QuarnId, DashNWithoutANameKindIsStillTheCount) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-n", "4"}, {"-r", "-n", "4"}, {"-n", "4", "-7"}}) {
    const quarn_test::RunResult r = Run(args);
    SCOPED_TRACE(args.size() == 2 ? "plain" : args[0] + " " + args[2]);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), 4u) << r.out;
    EXPECT_NE(r.err.find("-C"), std::string::npos) << r.err;
  }
}

// Each kind by its short and long option: the version in the RFC text (the
// default form of the kinds other than -t) and distinct keys.
TEST_F(QuarnId, GeneratesEachKindAsTheRfcText) {
  const struct {
    std::vector<std::string> args;
    char version;
  } cases[] = {
      {{"-r"}, '4'},        {{"--random"}, '4'}, {{"-7"}, '7'},
      {{"--time-v7"}, '7'}, {{"generate", "-r", "-r"}, '4'},
      {{"-6"}, '6'},        {{"--time-v6"}, '6'},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-C", "200"});
    const quarn_test::RunResult r = Run(args);
    SCOPED_TRACE(c.args[0]);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 200u);
    for (const std::string& line : lines) {
      const std::optional<Quarn::Identity> id = Quarn::Identity::parseRfc(line);
      ASSERT_TRUE(id.has_value()) << line;
      ASSERT_EQ(line[14], c.version) << line;
      ASSERT_NE(std::strchr("89ab", line[19]), nullptr) << line;
    }
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 200u);
    if (c.version == '7' || c.version == '6') {
      // Time-ordered and time-sorted: the RFC texts, compared as text, rise.
      EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
    }
  }
  // -t is today's keys, and --format applies to every kind.
  for (const std::string& line : Lines(Run({"-t", "-C", "3"}).out)) {
    EXPECT_TRUE(LooksGenerated(line)) << line;
  }
  const quarn_test::RunResult base64 = Run({"--time-v7", "-f", "base64"});
  ASSERT_EQ(Lines(base64.out).size(), 1u);
  EXPECT_EQ(Quarn::Identity::parse(Lines(base64.out)[0])->version(), 7) << base64.out;
}

// --custom: the caller's bytes with version 8 and the RFC's variant set over
// theirs, 122 bits kept; the same key for every count.
TEST_F(QuarnId, CustomKeysKeepTheCallersOtherBits) {
  const struct {
    const char* bytes;
    const char* key;  // the RFC text printed
  } cases[] = {
      {"00112233445566778899aabbccddeeff", "00112233-4455-8677-8899-aabbccddeeff"},
      {"5C146B14-3C52-8AFD-938A-375D0DF1FBF6", "5c146b14-3c52-8afd-938a-375d0df1fbf6"},
      {"ffffffffffffffffffffffffffffffff", "ffffffff-ffff-8fff-bfff-ffffffffffff"},
      {"00000000000000000000000000000000", "00000000-0000-8000-8000-000000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const quarn_test::RunResult r = Run({std::string("--custom=") + c.bytes, "-C", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.key) + "\n" + c.key + "\n");
    const quarn_test::RunResult shown = Run({"inspect", "-"}, r.out.substr(0, 37));
    EXPECT_NE(shown.out.find("version         8 (custom)\n"), std::string::npos) << shown.out;
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--custom=0011223344556677889aabbccddeeff"},
           {"--custom=00112233445566778899aabbccddeefg"},
           {"--custom="},
           {"--custom"},
           {"--custom=00112233445566778899aabbccddeeff", "-r"},
           {"inspect", "--custom=00112233445566778899aabbccddeeff", "-"}}) {
    const quarn_test::RunResult r = Run(args);
    SCOPED_TRACE(args[0]);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("quarn-id: ", 0), 0u) << r.err;
  }
}

TEST_F(QuarnId, NameBasedKeysOfEachNamespace) {
  const struct {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{"-s", "-n", "@dns", "-N", "www.example.com"}, "2ed6657d-e927-568b-95e1-2665a8aea6a2"},
      {{"--sha1", "--namespace=@dns", "--name=www.example.com"},
       "2ed6657d-e927-568b-95e1-2665a8aea6a2"},
      {{"-m", "-n", "@dns", "-N", "www.example.com"}, "5df41881-3aed-3515-88a7-2f4a814cf09e"},
      {{"-N", "www.example.com", "-n", "6BA7B810-9DAD-11D1-80B4-00C04FD430C8", "--md5"},
       "5df41881-3aed-3515-88a7-2f4a814cf09e"},
      // Python: uuid.uuid5(uuid.NAMESPACE_URL, 'https://example.com/'), and
      // likewise for the others.
      {{"-s", "-n", "@url", "-N", "https://example.com/"}, "dd2c1780-811a-5296-81c5-178a0ef488bc"},
      {{"-s", "-n", "@oid", "-N", "1.3.6.1"}, "1447fa61-5277-5fef-a9b3-fbc6e44f4af3"},
      {{"-m", "-n", "@x500", "-N", "cn=x"}, "dcc2172c-a229-3944-aa35-482747f1711b"},
      {{"-s", "-n", "@dns", "-N", ""}, "4ebd0208-8328-5d69-8c44-ec50939c0967"},
  };
  for (const auto& c : cases) {
    const quarn_test::RunResult r = Run(c.args);
    SCOPED_TRACE(c.args[0] + " " + c.args[2]);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.expected) + "\n");
  }
  // The same name gives the same key: --count prints it again.
  EXPECT_EQ(Run({"-s", "-n", "@dns", "-N", "a", "-C", "2"}).out.size(), 2u * 37u);
}

TEST_F(QuarnId, FormatChoosesTheForms) {
  const quarn_test::RunResult b = Run({"--format", "base64", "-n", "2"});
  ASSERT_EQ(b.status, 0) << b.err;
  for (const std::string& line : Lines(b.out)) {
    ASSERT_EQ(line.size(), 22u) << line;
    EXPECT_FALSE(Quarn::Identity(line.c_str()).isNull()) << line;
  }
  const quarn_test::RunResult i = Run({"-f", "ints"});
  ASSERT_EQ(i.status, 0) << i.err;
  int ints[4];
  char extra;
  ASSERT_EQ(std::sscanf(i.out.c_str(), "%d,%d,%d,%d%c", &ints[0], &ints[1], &ints[2], &ints[3],
                        &extra),
            5)
      << i.out;
  EXPECT_EQ(extra, '\n');

  const quarn_test::RunResult a = Run({"--format=all", "-n", "10"});
  ASSERT_EQ(a.status, 0) << a.err;
  for (const std::string& line : Lines(a.out)) {
    // Every line holds one identity in its three forms, which agree.
    unsigned char key[16];
    ASSERT_TRUE(Quarn::KeyFromString(line.substr(0, 36).c_str(), key)) << line;
    EXPECT_EQ(line, AllForms(key));
  }
  EXPECT_EQ(Run({"--format", "string"}).out.size(), 37u);
}

TEST_F(QuarnId, ConvertReadsEveryFormAndPrintsAll) {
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
  const std::string line = std::string(Quarn::NullStringKey) + " " + Quarn::NullBase64Key + " 0,0,0,0\n";
  EXPECT_EQ(r.out, line + line + line);
}

TEST_F(QuarnId, ConvertNamesEachRejectedTextAndGoesOn) {
  const quarn_test::RunResult r = Run({"convert", "AwIBAAcGBQQLCgkIDw4NDA", "not-an-identity", "AwIBAAcGBQQLCgkIDw4NDB",
                        "1,2,3", "1,2,3,4,5", "2147483648,0,0,0", "1,2,3,x", "1, 2,3,4", "",
                        "00010203-0405-0607-0809-0a0b0c0d0e0f"});
  EXPECT_EQ(r.status, 1);
  const std::string line = std::string(kCountingAll) + "\n";
  EXPECT_EQ(r.out, line + line);
  for (const char* rejected : {"\"not-an-identity\"", "\"AwIBAAcGBQQLCgkIDw4NDB\"", "\"1,2,3\"",
                               "\"1,2,3,4,5\"", "\"2147483648,0,0,0\"", "\"1,2,3,x\"",
                               "\"1, 2,3,4\"", "\"\""}) {
    EXPECT_NE(r.err.find(rejected), std::string::npos) << rejected << " in " << r.err;
  }
  EXPECT_EQ(Lines(r.err).size(), 8u) << r.err;
}

TEST_F(QuarnId, StandardInputOneIdentityPerLine) {
  // Lines longer than one read of the input (a megabyte) are met in pieces.
  const std::string overlong(10000, 'A');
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
  EXPECT_EQ(errors[0].rfind("quarn-id: line 6:", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("AAAA...\""), std::string::npos) << "an overlong line is cut short";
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
  input.reserve(kLines * 40);
  expected.reserve(kLines * 110);
  for (int i = 0; i < kLines; ++i) {
    const Quarn::Identity id;
    unsigned char key[16];
    id.key(key);
    const std::string all = AllForms(key);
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
  ASSERT_EQ(r.out.size(), expected.size());
  EXPECT_TRUE(r.out == expected);
}

// With the default options, inspect reads back every kind generate prints,
// in each form, and names the form: every key printed is among the keys it
// shows, read in the form it was printed in. (A hyphenated text that reads
// validly both ways shows a second key beside it.)
TEST_F(QuarnId, InspectReadsBackEveryKindItPrints) {
  const struct {
    std::vector<std::string> args;
    const char* readAs;
  } cases[] = {
      {{}, "string"},
      {{"-7"}, "rfc"},
      {{"-6"}, "rfc"},
      {{"-r"}, "rfc"},
      {{"-m", "-n", "@url", "-N", "x"}, "rfc"},
      {{"-s", "-n", "@dns", "-N", "y"}, "rfc"},
      {{"-f", "rfc"}, "rfc"},
      {{"-7", "-f", "base64"}, "base64"},
      {{"-r", "-f", "ints"}, "ints"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args.empty() ? "-t" : args[0] + (args.size() == 3 ? " " + args[2] : ""));
    args.insert(args.end(), {"-C", "400"});
    const quarn_test::RunResult fresh = Run(args);
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    const quarn_test::RunResult r = Run({"inspect", "--json-lines", "-"}, fresh.out);
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> shown;  // "uuid" and "read_as" of each object
    for (const std::string& line : Lines(r.out)) {
      const std::size_t at = line.find("\"uuid\":\"");
      ASSERT_NE(at, std::string::npos) << line;
      shown.insert(line.substr(at, 8 + 36 + 13 + std::strlen(c.readAs) + 1));
    }
    for (const std::string& line : Lines(fresh.out)) {
      unsigned char key[16];
      int ints[4];
      if (std::strcmp(c.readAs, "ints") == 0) {
        ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%d,%d", &ints[0], &ints[1], &ints[2], &ints[3]),
                  4);
        Quarn::KeyFromInts(ints, key);
      } else if (std::strcmp(c.readAs, "rfc") == 0) {
        Quarn::Identity::parseRfc(line)->key(key);
      } else {
        ASSERT_TRUE(Quarn::Identity::parse(line).has_value()) << line;
        Quarn::Identity::parse(line)->key(key);
      }
      char rfc[37];
      Quarn::Identity(key).rfcString(rfc);
      const std::string expected =
          std::string("\"uuid\":\"") + rfc + "\",\"read_as\":\"" + c.readAs + "\"";
      EXPECT_EQ(shown.count(expected), 1u) << line << " shown as " << expected << " in\n"
                                           << r.out.substr(0, 2000);
    }
  }
}

TEST_F(QuarnId, InspectShowsTheFieldsOfAGeneratedKey) {
  // 2026-12-22 17:35:07.1234567 UTC, clock sequence 0x094b, node f8d7aebfbf59.
  const quarn_test::RunResult r = Run({"inspect", "076e6507-2efe-f111-894b-f8d7aebfbf59"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "identity        076e6507-2efe-f111-894b-f8d7aebfbf59\n"
            "base64          B2VuBxHx/i7X+EuJWb+/rg\n"
            "integers        124675335,788459793,-1991509801,-1363165351\n"
            "uuid            07656e07-fe2e-11f1-894b-f8d7aebfbf59\n"
            "timestamp       2026-12-22T17:35:07.1234567Z\n"
            "clock sequence  2379 (0x094b)\n"
            "node            f8d7aebfbf59\n"
            "version         1 (a generated key's)\n"
            "variant         10 (a generated key's)\n"
            "read as         the library's form\n");
}

TEST_F(QuarnId, InspectSaysWhenAKeyIsNotAGeneratedOne) {
  const quarn_test::RunResult r = Run({"inspect", "/////////////////////w", "AwIBAAcGBQQLCgkIDw4NDA"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("timestamp       5236-03-31T21:21:00.6846975Z\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("clock sequence  16383 (0x3fff)\n"), std::string::npos);
  EXPECT_NE(r.out.find("version         15 (a generated key has 1)\n"), std::string::npos);
  EXPECT_NE(r.out.find("variant         111 (a generated key has 10)\n"), std::string::npos);
  // The counting key: byte 7 = 0x07 (version 0), byte 8 = 0x08 (variant 0).
  EXPECT_NE(r.out.find("\n\nidentity        00010203-0405-0607-0809-0a0b0c0d0e0f\n"),
            std::string::npos)
      << "blocks are separated by an empty line";
  EXPECT_NE(r.out.find("version         0 (a generated key has 1)\n"), std::string::npos);
  EXPECT_NE(r.out.find("variant         0 (a generated key has 10)\n"), std::string::npos);
}

// The standard's examples of versions 7, 4 and 5: each with its own fields
// between "uuid" and "version", none of the time-based ones.
TEST_F(QuarnId, InspectShowsEachVersionsOwnFields) {
  const struct {
    const char* rfc;
    const char* fields;
    const char* json;
  } cases[] = {
      {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f",
       "uuid            017f22e2-79b0-7cc3-98c4-dc0c0c07398f\n"
       "unix time       1645557742000 ms (2022-02-22T19:22:22.000Z)\n"
       "version         7 (time-ordered)\n",
       "\"version\":7,\"variant\":\"DCE\",\"unix_time_ms\":1645557742000,"
       "\"time\":\"2022-02-22T19:22:22.000Z\"}"},
      {"919108f7-52d1-4320-9bac-f847db4148a8",
       "uuid            919108f7-52d1-4320-9bac-f847db4148a8\n"
       "version         4 (random)\n",
       "\"version\":4,\"variant\":\"DCE\"}"},
      {"2ed6657d-e927-568b-95e1-2665a8aea6a2",
       "uuid            2ed6657d-e927-568b-95e1-2665a8aea6a2\n"
       "version         5 (name-based, SHA-1)\n",
       "\"version\":5,\"variant\":\"DCE\"}"},
      {"5df41881-3aed-3515-88a7-2f4a814cf09e",
       "uuid            5df41881-3aed-3515-88a7-2f4a814cf09e\n"
       "version         3 (name-based, MD5)\n",
       "\"version\":3,\"variant\":\"DCE\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rfc);
    const quarn_test::RunResult block = Run({"inspect", "--from", "rfc", c.rfc});
    ASSERT_EQ(block.status, 0) << block.err;
    EXPECT_NE(block.out.find(c.fields), std::string::npos) << block.out;
    EXPECT_EQ(block.out.find("clock sequence"), std::string::npos) << block.out;
    const quarn_test::RunResult json = Run({"inspect", "--json", "--from", "rfc", c.rfc});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(std::string(c.json) + "\n"), std::string::npos) << json.out;
  }
  // A fresh time-ordered key shows the time now.
  const quarn_test::RunResult fresh = Run({"-7"});
  const long long before = static_cast<long long>(std::time(nullptr)) * 1000;
  const quarn_test::RunResult r = Run({"inspect", "--from", "rfc", "-"}, fresh.out);
  const std::size_t at = r.out.find("unix time       ");
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_LE(std::llabs(std::atoll(r.out.c_str() + at + 16) - before), 120000LL) << r.out;
}

TEST_F(QuarnId, InspectOfAFreshIdentityShowsTheTimeNow) {
  // The library's own keys, and the same generator's in the version 6 layout.
  const struct {
    std::vector<std::string> args;
    const char* version;
  } cases[] = {{{}, "version         1 (a generated key's)\n"},
               {{"-6"}, "version         6 (time-sorted)\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const quarn_test::RunResult fresh = Run(c.args);
    ASSERT_EQ(fresh.status, 0);
    const std::time_t now = std::time(nullptr);
    const quarn_test::RunResult r = Run({"inspect", "-"}, fresh.out);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t at = r.out.find("timestamp       ");
    ASSERT_NE(at, std::string::npos) << r.out;
    std::tm tm{};
    unsigned fraction = 0;
    char utc[2] = {};
    ASSERT_EQ(std::sscanf(r.out.c_str() + at + 16, "%4d-%2d-%2dT%2d:%2d:%2d.%7u%1s", &tm.tm_year,
                          &tm.tm_mon, &tm.tm_mday, &tm.tm_hour, &tm.tm_min, &tm.tm_sec,
                          &fraction, utc),
              8)
        << r.out;
    EXPECT_STREQ(utc, "Z");
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    const std::time_t shown = timegm(&tm);
    EXPECT_LE(std::labs(static_cast<long>(shown - now)), 120L) << r.out;
    EXPECT_NE(r.out.find(c.version), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("variant         10 (a generated key's)\n"), std::string::npos);
  }
}

TEST_F(QuarnId, InspectRejectsLikeConvert) {
  const quarn_test::RunResult r = Run({"inspect", "nope", "AwIBAAcGBQQLCgkIDw4NDA"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\"nope\""), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("identity        00010203-0405-0607-0809-0a0b0c0d0e0f\n"), std::string::npos);
}

TEST_F(QuarnId, GenerateIsTheDefaultVerb) {
  const quarn_test::RunResult r = Run({"generate", "-n", "3", "--format", "base64"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  for (const std::string& line : lines) {
    ASSERT_EQ(line.size(), 22u) << line;
    EXPECT_EQ(Quarn::Identity::parse(line, Quarn::TextReading::Strict)->version(), 1) << line;
  }
  const quarn_test::RunResult plain = Run({"-n", "2", "generate"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const std::string& line : Lines(plain.out)) EXPECT_TRUE(LooksGenerated(line)) << line;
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
  EXPECT_EQ(back.out, line + line + line);
  EXPECT_NE(back.err.find("\"03020100+0504-0706-0809-0a0b0c0d0e0f\""), std::string::npos) << back.err;
  EXPECT_EQ(Run({"convert", "--from=rfc", "-f", "rfc", "-"}, "03020100-0504-0706-0809-0a0b0c0d0e0f\n").out,
            "03020100-0504-0706-0809-0a0b0c0d0e0f\n");
}

TEST_F(QuarnId, StrictRejectsTheLenientTexts) {
  const std::vector<std::string> lenient = {"00010203+0405+0607+0809+0a0b0c0d0e0f",
                                            " 0010203-0405-0607-0809-0a0b0c0d0e0f",
                                            "AwIBAAcGBQQLCgkIDw    "};
  std::vector<std::string> args = {"convert", "-f", "string"};
  args.insert(args.end(), lenient.begin(), lenient.end());
  const quarn_test::RunResult loose = Run(args);
  EXPECT_EQ(loose.status, 0) << loose.err;
  EXPECT_EQ(Lines(loose.out).size(), 3u);
  args.insert(args.begin() + 1, "--strict");
  const quarn_test::RunResult strict = Run(args);
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out, "");
  EXPECT_EQ(Lines(strict.err).size(), 3u) << strict.err;
  const quarn_test::RunResult canonical = Run({"convert", "--strict", "-f", "string", "-"},
                               "00010203-0405-0607-0809-0A0B0C0D0E0F\nAwIBAAcGBQQLCgkIDw4NDA\n");
  EXPECT_EQ(canonical.status, 0) << canonical.err;
  EXPECT_EQ(canonical.out,
            "00010203-0405-0607-0809-0a0b0c0d0e0f\n00010203-0405-0607-0809-0a0b0c0d0e0f\n");
}

TEST_F(QuarnId, InspectJsonOneObjectALine) {
  const quarn_test::RunResult r = Run({"inspect", "--json-lines", "076e6507-2efe-f111-894b-f8d7aebfbf59", "-"},
                       "/////////////////////w\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const quarn_test::RunResult synonym = Run({"inspect", "--json", "076e6507-2efe-f111-894b-f8d7aebfbf59", "-"},
                             "/////////////////////w\n");
  EXPECT_EQ(synonym.status, 0) << synonym.err;
  EXPECT_EQ(synonym.out, r.out) << "--json is --json-lines";
  const auto lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  for (const char* member : {"{\"identity\":\"076e6507-2efe-f111-894b-f8d7aebfbf59\",",
                             "\"uuid\":\"07656e07-fe2e-11f1-894b-f8d7aebfbf59\"",
                             "\"time\":\"2026-12-22T17:35:07.1234567Z\"", "\"node\":\"f8d7aebfbf59\"}"}) {
    EXPECT_NE(lines[0].find(member), std::string::npos) << member << " in " << lines[0];
  }
  EXPECT_NE(lines[1].find("\"variant\":\"other\""), std::string::npos) << lines[1];
  if (!quarn_test::HavePython()) return;
  // Every line is JSON, and its fields are what Python's uuid module reads
  // from its "uuid".
  const std::string check =
      "import json, sys, uuid\n"
      "for line in open(sys.argv[1]):\n"
      "    o = json.loads(line)\n"
      "    u = uuid.UUID(o['uuid'])\n"
      "    assert u.bytes_le.hex() == o['identity'].replace('-', ''), o\n"
      "    assert u.clock_seq == o['clock_sequence'] and '%012x' % u.node == o['node'], o\n"
      "print('ok')\n";
  const quarn_test::PythonAnswer python = quarn_test::RunPython(check.c_str(), r.out);
  ASSERT_TRUE(python.started);
  EXPECT_EQ(python.status, 0);
  EXPECT_EQ(python.lines, std::vector<std::string>{"ok"});
}

// The RFC text of a time-based key of `version` (1, 6 or 7) that holds
// `time`: a timestamp of 100-ns units since 1582 for 1 and 6, Unix
// milliseconds for 7.
std::string TimeKeyText(int version, std::uint64_t time) {
  char text[64];
  const auto u = [](std::uint64_t v) { return static_cast<unsigned long long>(v); };
  if (version == 7) {
    std::snprintf(text, sizeof text, "%08llx-%04llx-7abc-8def-0123456789ab", u(time >> 16),
                  u(time & 0xffff));
  } else if (version == 6) {
    std::snprintf(text, sizeof text, "%08llx-%04llx-6%03llx-8def-0123456789ab", u(time >> 28),
                  u(time >> 12 & 0xffff), u(time & 0xfff));
  } else {
    std::snprintf(text, sizeof text, "%08llx-%04llx-1%03llx-8def-0123456789ab",
                  u(time & 0xffffffff), u(time >> 32 & 0xffff), u(time >> 48 & 0xfff));
  }
  return text;
}

// The "time" of --json-lines is what Python's datetime.fromisoformat reads,
// for every year it holds (1 to 9999), and the instant that Python finds in
// the key itself; a later year is in ISO 8601's expanded form, which Python
// does not read.
TEST_F(QuarnId, JsonTimesAreWhatPythonReads) {
  if (!quarn_test::HavePython()) GTEST_SKIP() << "no python3";
  const std::uint64_t kLastTimestamp = (std::uint64_t{1} << 60) - 1;
  const std::uint64_t kLastMillisecond = (std::uint64_t{1} << 48) - 1;
  const std::uint64_t kLastMillisecondOf9999 = 253402300799999;
  std::vector<std::string> args = {"inspect", "--json-lines", "--from", "rfc"};
  for (const std::uint64_t timestamp :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{138000000001234567}, kLastTimestamp}) {
    args.push_back(TimeKeyText(1, timestamp));
    args.push_back(TimeKeyText(6, timestamp));
  }
  for (const std::uint64_t ms : {std::uint64_t{0}, std::uint64_t{1645557742001},
                                 kLastMillisecondOf9999, kLastMillisecondOf9999 + 1,
                                 kLastMillisecond}) {
    args.push_back(TimeKeyText(7, ms));
  }
  const quarn_test::RunResult r = Run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  const char kScript[] =
      "import json, sys, uuid\n"
      "from datetime import datetime, timedelta, timezone, MAXYEAR\n"
      "for line in open(sys.argv[1]):\n"
      "    o = json.loads(line)\n"
      "    n = uuid.UUID(o['uuid']).int\n"
      "    t = o['time']\n"
      "    if o['version'] == 7:\n"
      "        start, micro = datetime(1970, 1, 1, tzinfo=timezone.utc), (n >> 80) * 1000\n"
      "    else:\n"
      "        if o['version'] == 6:\n"
      "            ts = (n >> 96) << 28 | (n >> 80 & 0xffff) << 12 | (n >> 64 & 0xfff)\n"
      "        else:\n"
      "            ts = uuid.UUID(o['uuid']).time\n"
      "        start, micro = datetime(1582, 10, 15, tzinfo=timezone.utc), ts // 10\n"
      "    try:\n"
      "        expected = start + timedelta(microseconds=micro)\n"
      "    except OverflowError:\n"
      "        expected = None\n"
      "    if expected is None:\n"
      "        year = int(t[1:t.index('-', 1)])\n"
      "        try:\n"
      "            datetime.fromisoformat(t)\n"
      "            read = True\n"
      "        except ValueError:\n"
      "            read = False\n"
      "        ok = t[0] == '+' and year > MAXYEAR and not read\n"
      "    else:\n"
      "        ok = datetime.fromisoformat(t) == expected\n"
      "    print('ok' if ok else 'wrong: %s for %s' % (t, o['uuid']))\n";
  const quarn_test::PythonAnswer answer = quarn_test::RunPython(kScript, r.out);
  ASSERT_TRUE(answer.started);
  EXPECT_EQ(answer.status, 0) << r.out;
  ASSERT_EQ(answer.lines.size(), args.size() - 4) << r.out;
  for (const std::string& line : answer.lines) EXPECT_EQ(line, "ok");
  EXPECT_NE(r.out.find("\"time\":\"+10000-01-01T00:00:00.000Z\""), std::string::npos) << r.out;
}

TEST_F(QuarnId, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    const quarn_test::RunResult r = Run({option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: quarn-id", 0), 0u) << r.out;
    for (const char* word : {"generate", "convert", "inspect", "--count", "--format", "rfc",
                             "--from", "--strict", "--json-lines", "--version", "Exit status"}) {
      EXPECT_NE(r.out.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(r.err, "");
  }
  for (const char* option : {"--version", "-V"}) {
    const quarn_test::RunResult r = Run({option});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quarn-id (Quarn.Base) " QUARN_EXPECTED_VERSION "\n");
  }
}

TEST_F(QuarnId, UsageErrorsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"-x"},
      {"--bogus"},
      {"-n"},
      {"-n", "-1"},
      {"-n", "x"},
      {"-n", ""},
      {"-n", "12abc"},
      {"--format", "hex"},
      {"--format"},
      {"frobnicate"},
      {"convert"},
      {"inspect"},
      {"-n", "2", "convert", "AwIBAAcGBQQLCgkIDw4NDA"},
      {"inspect", "--format", "base64", "AwIBAAcGBQQLCgkIDw4NDA"},
      {"convert", "-1,2,3,4"},  // an option, unless after "--"
      {"generate", "AwIBAAcGBQQLCgkIDw4NDA"},
      {"generate", "--strict"},
      {"--json-lines"},
      {"--json"},
      {"convert", "--json-lines", "AwIBAAcGBQQLCgkIDw4NDA"},
      {"convert", "--json", "AwIBAAcGBQQLCgkIDw4NDA"},
      {"--help=x"},
      {"convert", "--from", "base64", "AwIBAAcGBQQLCgkIDw4NDA"},
      {"convert", "--from"},
      {"--format", "RFC"},
      {"-r", "-7"},
      {"-m", "-s", "-n", "@dns", "-N", "x"},
      {"-m", "-N", "x"},
      {"-s", "-n", "@dns"},
      {"-s", "-n", "@nope", "-N", "x"},
      {"-s", "-n", "6ba7b810-9dad-11d1-80b4", "-N", "x"},
      {"--namespace", "@dns"},
      {"--namespace", "3"},
      {"-N", "x"},
      {"-n", "3", "-C", "2"},
      {"-C", "x"},
      {"inspect", "-r", "AwIBAAcGBQQLCgkIDw4NDA"},
      {"convert", "-s", "-n", "@dns", "-N", "x", "AwIBAAcGBQQLCgkIDw4NDA"},
  };
  for (const auto& args : cases) {
    const quarn_test::RunResult r = Run(args);
    std::string shown;
    for (const std::string& a : args) shown += " '" + a + "'";
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << shown << ": " << r.err;
    // Named by its name, not by the path it was started as.
    EXPECT_EQ(r.err.rfind("quarn-id: ", 0), 0u) << shown << ": " << r.err;
  }
}

TEST_F(QuarnId, AnOptionErrorNamesTheOptionAsWritten) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "unknown or ambiguous option '--bogus'"},
      {{"--f"}, "unknown or ambiguous option '--f'"},  // --format or --from
      {{"-x"}, "unknown option '-x'"},
      {{"--strict", "-ax", "convert"}, "unknown option '-a'"},  // the first of a group
      {{"--help=3"}, "option takes no argument '--help=3'"},
      {{"convert", "--json-lines=yes", "-"}, "option takes no argument '--json-lines=yes'"},
      {{"-n"}, "option needs an argument '-n'"},
      {{"convert", "--from"}, "option needs an argument '--from'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const quarn_test::RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("quarn-id: ") + c.message +
                         "\nTry 'quarn-id --help' for more information.\n");
  }
}

TEST_F(QuarnId, AFailedWriteExitsOne) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::vector<std::string>> cases = {
      {"-C", "10"}, {"convert", "AwIBAAcGBQQLCgkIDw4NDA"}, {"--help"}, {"--version"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    const quarn_test::RunResult r = Run(args, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("quarn-id: write error", 0), 0u) << r.err;
  }
}

}  // namespace
