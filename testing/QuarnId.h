// The fixture of the tests of the installed quarn-id command, run as a user
// runs it: the program under the temporary install prefix (environment
// variable QUARN_ID), with no LD_LIBRARY_PATH, in an empty working
// directory, its standard input a pipe and its standard output a file.
// Expected forms come from the library itself. Linux only.

#ifndef QUARN_TESTING_QUARNID_H_
#define QUARN_TESTING_QUARNID_H_

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "testing/Process.h"
#include "testing/TempDir.h"

namespace quarn_test {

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

  static inline std::string program_;
  static inline std::unique_ptr<quarn_test::TempDir> dir_;
};

}  // namespace quarn_test

#endif  // QUARN_TESTING_QUARNID_H_
