// The quarn-id command run as a function, on files of the test's own, with
// the name hash in the test's hands: what it reads back of what it prints,
// the messages about what it rejects, and the limits of its input.
// (tools/quarn-id_test.cpp and the verbs' files beside it run the installed
// program.)

#include "tools/IdCommand.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Outcome {
  int status = -1;  // -1: Run threw
  std::string out;
  std::string err;
};

std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::string text;
  if (std::fseek(file, 0, SEEK_SET) != 0) return "(unreadable)";
  char piece[4096];
  for (std::size_t n; (n = std::fread(piece, 1, sizeof piece, file)) > 0;) text.append(piece, n);
  return text;
}

// Runs quarn-id with `args`, `input` as its standard input.
Outcome RunCommand(const std::vector<std::string>& args, const std::string& input,
                   quarn_id::NameKeyFunction nameKey,
                   std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) {
  Outcome outcome;
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (in == nullptr || out == nullptr || err == nullptr) {
    ADD_FAILURE() << "no temporary file";
    return outcome;
  }
  std::fwrite(input.data(), 1, input.size(), in);
  std::fflush(in);
  std::rewind(in);
  std::vector<std::string> words = {"quarn-id"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  argv.push_back(nullptr);
  quarn_id::Environment environment;
  environment.input = fileno(in);
  environment.output = fileno(out);
  environment.errors = err;
  environment.nameKey = nameKey;
  environment.now = now;
  try {
    outcome.status = quarn_id::Run(static_cast<int>(words.size()), argv.data(), environment);
  } catch (const std::exception& e) {
    outcome.err = std::string("threw: ") + e.what() + "\n";
  }
  outcome.out = Contents(out);
  outcome.err += Contents(err);
  for (std::FILE* f : {in, out, err}) std::fclose(f);
  return outcome;
}

Quarn::Identity TheLibrarysNameKey(const Quarn::Identity& nameSpace, std::string_view name,
                                   Quarn::NameHash hash) {
  return Quarn::Identity::fromName(nameSpace, name, hash);
}

// A system that refuses the hash, as a FIPS-only provider refuses MD5.
Quarn::Identity RefusedNameKey(const Quarn::Identity&, std::string_view, Quarn::NameHash) {
  throw std::system_error(std::make_error_code(std::errc::operation_not_permitted),
                          "the hash is refused");
}

// 2100-01-01 00:00:00 UTC.
const std::chrono::system_clock::time_point k2100 =
    std::chrono::system_clock::time_point() + std::chrono::seconds(4102444800);

const char kUsageEnd[] = "Try 'quarn-id --help' for more information.\n";

// An integer text of `length` characters: the counting key's, its first
// integer padded with zeros.
std::string PaddedInts(std::size_t length) {
  const std::string ints = "66051,67438087,134810123,202182159";
  return std::string(length - ints.size(), '0') + ints;
}

const char kCountingAll[] =
    "00010203-0405-0607-0809-0a0b0c0d0e0f AwIBAAcGBQQLCgkIDw4NDA "
    "66051,67438087,134810123,202182159\n";

TEST(QuarnIdCommand, ReadsWhatItPrintsEscapesWhatItRejectsAndKeepsItsLimits) {
  const struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;                  // exactly, unless outHas is given
    std::vector<std::string> outHas;  // lines the output holds
    std::vector<std::string> errHas;  // texts the error stream holds; none: it is empty
    quarn_id::NameKeyFunction nameKey = TheLibrarysNameKey;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
  } cases[] = {
      // The RFC text of each kind but the library's own keys reads back as
      // the RFC text (version and variant at their RFC places), and says so.
      {"a version 7 RFC text", {"convert", "-f", "string", "017f22e2-79b0-7cc3-98c4-dc0c0c07398f"},
       "", 0, "e2227f01-b079-c37c-98c4-dc0c0c07398f\n", {},
       {"\"017f22e2-79b0-7cc3-98c4-dc0c0c07398f\" read as the RFC text"}},
      {"uuidgen's text, from standard input", {"convert", "-f", "base64", "-"},
       "919108f7-52d1-4320-9bac-f847db4148a8\n", 0, "kZEI90MgUtFH+KybqEhB2w\n", {},
       {"line 1: \"919108f7-52d1-4320-9bac-f847db4148a8\" read as the RFC text"}},
      {"inspect says which form it read", {"inspect", "--json", "919108f7-52d1-4320-9bac-f847db4148a8",
       "076e6507-2efe-f111-894b-f8d7aebfbf59"}, "", 0, "",
       {"\"uuid\":\"919108f7-52d1-4320-9bac-f847db4148a8\",\"read_as\":\"rfc\",\"version\":4,",
        "\"uuid\":\"07656e07-fe2e-11f1-894b-f8d7aebfbf59\",\"read_as\":\"string\",\"version\":1,"},
       {}},
      {"the library's own key reads as its form, without a note",
       {"convert", "-f", "rfc", "076e6507-2efe-f111-894b-f8d7aebfbf59"}, "", 0,
       "07656e07-fe2e-11f1-894b-f8d7aebfbf59\n", {}, {}},
      {"texts that only the RFC reading takes",
       {"convert", "-f", "string", "{017f22e2-79b0-7cc3-98c4-dc0c0c07398f}",
        "urn:uuid:017f22e279b07cc398c4dc0c0c07398f"}, "", 0,
       "e2227f01-b079-c37c-98c4-dc0c0c07398f\ne2227f01-b079-c37c-98c4-dc0c0c07398f\n", {},
       {"read as the RFC text"}},
      // Read as the library's form, this text is a version 1 key of 2096:
      // one of the library's own only once the clock has passed that year.
      {"a text valid both ways shows both, the library's form first",
       {"convert", "-f", "string", "01234567-89ab-4012-8e0f-0123456789ab"}, "", 0,
       "01234567-89ab-4012-8e0f-0123456789ab\n67452301-ab89-1240-8e0f-0123456789ab\n", {},
       {"\"01234567-89ab-4012-8e0f-0123456789ab\" reads both ways"}, TheLibrarysNameKey, k2100},
      {"inspect shows both readings", {"inspect", "01234567-89ab-4012-8e0f-0123456789ab"}, "", 0,
       "", {"version         1 (a generated key's)", "read as         the library's form",
            "version         4 (random)", "read as         the RFC text"}, {},
       TheLibrarysNameKey, k2100},
      {"a library key of a time yet to come is none of its own",
       {"convert", "-f", "string", "01234567-89ab-4012-8e0f-0123456789ab"}, "", 0,
       "67452301-ab89-1240-8e0f-0123456789ab\n", {}, {"read as the RFC text"}},
      {"--from chooses the reading", {"convert", "--from", "string", "-f", "string",
       "017f22e2-79b0-7cc3-98c4-dc0c0c07398f"}, "", 0, "017f22e2-79b0-7cc3-98c4-dc0c0c07398f\n",
       {}, {}},
      {"a text valid neither way is the library's form",
       {"convert", "00010203-0405-0607-0809-0a0b0c0d0e0f"}, "", 0, kCountingAll, {}, {}},

      // A usage error shows the argument escaped, as a rejected text.
      {"an invalid format", {"--format", "\x1b[2J"}, "", 2, "", {},
       {"quarn-id: invalid format (string, base64, ints, rfc or all) '\\x1b[2J'\n", kUsageEnd}},
      {"an unknown command", {"ru\x07n"}, "", 2, "", {}, {"unknown command 'ru\\x07n'\n"}},
      {"an unknown option", {"--bo\x1b]0;x\x07gus"}, "", 2, "", {},
       {"unknown or ambiguous option '--bo\\x1b]0;x\\x07gus'\n"}},
      {"a text after generate", {"generate", "a\\b"}, "", 2, "", {},
       {"generate takes no TEXT 'a\\x5cb'\n"}},

      // One limit, 128 bytes, for arguments and lines; a line's CR is no
      // part of its text.
      {"128 bytes as an argument", {"convert", PaddedInts(128)}, "", 0, kCountingAll, {}, {}},
      {"128 bytes and a CR as a line", {"convert", "-"}, PaddedInts(128) + "\r\n", 0,
       kCountingAll, {}, {}},
      {"129 bytes as an argument", {"convert", PaddedInts(129)}, "", 1, "", {},
       {"not an identity: \"" + PaddedInts(129).substr(0, 80) + "...\""}},
      {"129 bytes as a line", {"convert", "-"}, PaddedInts(129) + "\n", 1, "", {},
       {"line 1: not an identity: \"" + PaddedInts(129).substr(0, 80) + "...\""}},

      // A refused hash ends the run with a message, after what was made.
      {"MD5 refused", {"-m", "-n", "@dns", "-N", "x"}, "", 1, "", {},
       {"quarn-id: no MD5 name-based key (version 3): the hash is refused"}, RefusedNameKey},
      {"SHA-1 refused", {"-s", "-n", "@dns", "-N", "x", "-C", "3"}, "", 1, "", {},
       {"quarn-id: no SHA-1 name-based key (version 5): the hash is refused"}, RefusedNameKey},

      // The largest count is 10^15 (here stopped by convert before any key).
      {"a count of 10^15", {"-C", "1000000000000000", "convert", "-"}, "", 2, "", {},
       {"--count applies to fresh identities only"}},
      {"a count of 10^15 + 1", {"-C", "1000000000000001"}, "", 2, "", {},
       {"invalid count '1000000000000001'"}},
      {"a count past 64 bits", {"--count=18446744073709551617"}, "", 2, "", {},
       {"invalid count '18446744073709551617'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = RunCommand(c.args, c.input, c.nameKey, c.now);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.outHas.empty()) {
      EXPECT_EQ(r.out, c.out);
    } else {
      for (const std::string& line : c.outHas) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin\n" << r.out;
      }
    }
    if (c.errHas.empty()) {
      EXPECT_EQ(r.err, "");
    }
    for (const std::string& text : c.errHas) {
      EXPECT_NE(r.err.find(text), std::string::npos) << text << "\nin\n" << r.err;
    }
  }
}

// --help is a summary of the manual page: every option it names, the page
// describes.
TEST(QuarnIdCommand, HelpNamesNoOptionTheManualPageLacks) {
  std::ifstream file(QUARN_ID_MANUAL_PAGE);
  if (!file) GTEST_SKIP() << "the source tree's manual page is out of reach";
  std::ostringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  std::string page;  // the page with its escaped hyphens plain
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source.compare(i, 2, "\\-") == 0) ++i;
    page += source[i];
  }
  const Outcome help = RunCommand({"--help"}, "", TheLibrarysNameKey);
  ASSERT_EQ(help.status, 0);
  std::size_t options = 0;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    // An option line: "  -C, --count=N  ..." or "      --from=FORM  ...".
    const std::size_t at = line.find("--");
    if (line.compare(0, 2, "  ") != 0 || at == std::string::npos || at > 6) continue;
    const std::string name = line.substr(at, line.find_first_of(" =,", at) - at);
    // An entry: ".BR -C \", \" --count ..." or ".B --strict" / ".BR --from ...".
    const std::string entry = line[2] == '-'
                                  ? "\n.BR " + line.substr(2, 2) + " \", \" " + name
                                  : "\n.B " + name;
    const std::string entryBR = "\n.BR " + name;
    EXPECT_TRUE(page.find(entry) != std::string::npos || page.find(entryBR) != std::string::npos)
        << name << " has no entry";
    ++options;
  }
  EXPECT_GE(options, 15u) << help.out;
}

}  // namespace
