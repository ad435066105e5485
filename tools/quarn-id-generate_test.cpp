// The installed quarn-id command's generate verb (testing/QuarnId.h): fresh
// keys of each kind, the count, custom and name-based keys, and the output
// forms.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/Process.h"
#include "testing/QuarnId.h"

namespace {

using quarn_test::QuarnId;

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

}  // namespace
