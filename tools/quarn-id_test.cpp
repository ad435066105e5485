// The installed quarn-id command itself (testing/QuarnId.h): the program
// under the prefix, its help and version, the usage errors and their
// messages, and a failed write.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/Process.h"
#include "testing/QuarnId.h"

namespace {

using quarn_test::QuarnId;

TEST_F(QuarnId, IsTheInstalledProgram) {
  struct stat st;
  ASSERT_EQ(stat(program_.c_str(), &st), 0) << program_;
  // Only the owner's execute bit is tested.
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_NE(program_.find("/bin/quarn-id"), std::string::npos) << program_;
}

TEST_F(QuarnId, HelpAndVersion) {
  for (const char* option : {"--help", "-h"}) {
    const quarn_test::RunResult r = Run({option});
    EXPECT_EQ(r.status, 0);
    // `rfind` with position 0 can match only at the start, so this is a prefix test. The other
    // tests here use it in the same way.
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
    // The macro has to be a string literal, as the compiler joins it to its neighbours.
    EXPECT_EQ(r.out, "quarn-id (Quarn.Base) " QUARN_EXPECTED_VERSION "\n");
  }
}

TEST_F(QuarnId, UsageErrorsExitTwo) {
  // Some rows differ from valid commands only in a detail. `-n 3` is a count, but `--namespace 3`
  // is not; `-n 3 -C 2` gives the count twice; `--format` takes "base64" but `--from` does not;
  // and "RFC" fails where "rfc" works. Keep such pairs in step with the tests of the accepted
  // forms.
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
    // Each argument is quoted so that an empty one stays visible: the row with an empty count
    // shows as '-n' ''.
    std::string shown;
    for (const std::string& a : args) shown += " '" + a + "'";
    EXPECT_EQ(r.status, 2) << shown;
    // Nothing may reach standard output, so a usage error has to be found before the first key is
    // printed.
    EXPECT_EQ(r.out, "") << shown;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << shown << ": " << r.err;
    // Named by its name, not by the path it was started as.
    EXPECT_EQ(r.err.rfind("quarn-id: ", 0), 0u) << shown << ": " << r.err;
  }
}

TEST_F(QuarnId, AnOptionErrorNamesTheOptionAsWritten) {
  // The message quotes the option with its "=value" when it takes none, but alone when its
  // argument is absent. For a group such as `-ax`, only the letter at fault is quoted.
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
    // Compared whole, so nothing else may appear on standard error.
    EXPECT_EQ(r.err, std::string("quarn-id: ") + c.message +
                         "\nTry 'quarn-id --help' for more information.\n");
  }
}

TEST_F(QuarnId, AFailedWriteExitsOne) {
  // On Linux, every write to /dev/full fails as if the disk were full. Systems without that device
  // skip the test.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // These outputs are short and can sit in a buffer until it is flushed, so the failure may show
  // only at the end of the run. Help and version are included because they have to report it too.
  const std::vector<std::vector<std::string>> cases = {
      {"-C", "10"}, {"convert", "AwIBAAcGBQQLCgkIDw4NDA"}, {"--help"}, {"--version"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    // The second argument is an empty standard input, and the third is where standard output goes.
    const quarn_test::RunResult r = Run(args, "", "/dev/full");
    // A failed write gives 1, which keeps it apart from the 2 of a usage error.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("quarn-id: write error", 0), 0u) << r.err;
  }
}

}  // namespace
