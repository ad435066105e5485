// The generator's tests' way to the probe (quarn-generator-probe,
// GeneratorProbe.cpp, at QUARN_GENERATOR_PROBE): the probe started or run to
// its end in a directory of the test's own, its keys read back as fields;
// and the "nodeid" and "state" files the tests give it. POSIX only.

#ifndef QUARN_TESTING_GENERATORPROBE_H_
#define QUARN_TESTING_GENERATORPROBE_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <Quarn/Identities.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "testing/Fields.h"
#include "testing/Process.h"
#include "testing/TempDir.h"

namespace quarn_test {

// The probe: `program` with `args` in `dir`, its standard input and output
// on pipes held here, its standard error this one's.
inline Command ProbeCommand(const std::string& dir, const std::vector<std::string>& args,
                            const char* program = QUARN_GENERATOR_PROBE) {
  Command command;
  command.program = program;
  command.args = args;
  command.dir = dir;
  command.readErr = false;
  return command;
}

// Starts the probe; with `go` (a pipe) it waits until every holder of the
// pipe's writing end has closed it, so that several can start at one moment.
inline Process StartProbe(const std::string& dir, const std::vector<std::string>& args,
                          const char* program = QUARN_GENERATOR_PROBE, const int* go = nullptr) {
  return Process::Start(ProbeCommand(dir, args, program), go);
}

// Runs the probe in `dir` and returns its output lines; fails the test when
// it does not finish within 30 seconds or exits badly.
inline std::vector<std::string> RunProbe(const std::string& dir, const std::vector<std::string>& args,
                                         const char* program = QUARN_GENERATOR_PROBE) {
  const quarn_test::RunResult run = quarn_test::RunProgram(ProbeCommand(dir, args, program));
  if (!run.started) return {};
  EXPECT_TRUE(run.inTime) << "the probe hung in " << dir;
  EXPECT_EQ(run.status, 0) << "the probe failed in " << dir;
  return quarn_test::Lines(run.out);
}

// The fields of the `count` keys the probe prints in `dir`; fails the test
// on a malformed line or a short run.
inline std::vector<KeyFields> ProbeFields(const TempDir& dir, int count) {
  std::vector<KeyFields> fields;
  for (const std::string& line : RunProbe(dir.path(), {std::to_string(count)})) {
    unsigned char key[16];
    EXPECT_TRUE(Quarn::KeyFromString(line.c_str(), key)) << line;
    fields.push_back(FieldsOf(key));
  }
  EXPECT_EQ(static_cast<std::size_t>(count), fields.size());
  return fields;
}

// The node of this test program's "nodeid" files: bit 0x80 of its first
// byte clear, unlike every digest, and the program's process id in its last
// four bytes, so that test programs run at once never claim one pair of node
// and sequence host-wide (the second would draw a sequence of its own).
inline std::string NodeOfThisProgram() {
  const auto pid = static_cast<std::uint32_t>(getpid());
  const char bytes[6] = {0x01, 0x02, static_cast<char>(pid >> 24), static_cast<char>(pid >> 16),
                         static_cast<char>(pid >> 8), static_cast<char>(pid)};
  return std::string(bytes, 6);
}
inline const std::string kNode = NodeOfThisProgram();

// A "state" record: timestamp, node, clock sequence, little-endian.
inline std::string StateRecord(std::uint64_t timestamp, const std::string& node, unsigned sequence) {
  std::string record;
  for (int i = 0; i < 8; ++i) record += static_cast<char>(timestamp >> (8 * i));
  record += node;
  record += static_cast<char>(sequence & 0xff);
  record += static_cast<char>(sequence >> 8);
  return record;
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_GENERATORPROBE_H_
