// Several processes at once, each the probe: started at one moment without
// "nodeid", sharing one "nodeid" and "state", on copies of the files, and a
// second process beside one that holds the claim on "state" after closing its
// descriptors. No two share a key.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "testing/Fields.h"
#include "testing/GeneratorProbe.h"
#include "testing/Process.h"
#include "testing/TempDir.h"

namespace {

using quarn_test::FieldsOf;
using quarn_test::KeyFields;
using quarn_test::kNode;
using quarn_test::Process;
using quarn_test::RunProbe;
using quarn_test::StartProbe;
using quarn_test::StateRecord;
using quarn_test::TempDir;

// Starts `processes` probes with `args` in `dir` at the same moment and
// returns each one's output lines. Each probe's standard input stays open
// until every probe has printed `lines` lines (or ended), so that probes run
// with "hold" are all alive at once. Fails the test after 60 seconds.
std::vector<std::vector<std::string>> RunTogether(const TempDir& dir, int processes,
                                                  const std::vector<std::string>& args,
                                                  std::size_t lines) {
  std::vector<Process> probes;
  int go[2];
  if (pipe2(go, O_CLOEXEC) != 0) return {};
  for (int i = 0; i < processes; ++i) {
    probes.push_back(StartProbe(dir.path(), args, QUARN_GENERATOR_PROBE, go));
  }
  close(go[0]);
  close(go[1]);  // all start now

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    bool allPrinted = true, anyOpen = false;
    for (const Process& probe : probes) {
      if (probe.outputEnded()) continue;
      anyOpen = true;
      if (probe.outLines() < lines) allPrinted = false;
    }
    if (allPrinted) {
      for (Process& probe : probes) probe.CloseInput();
    }
    if (!anyOpen || std::chrono::steady_clock::now() > deadline) break;
    for (Process& probe : probes) {
      if (!probe.outputEnded()) probe.ReadSome(std::chrono::milliseconds(10));
    }
  }
  std::vector<std::vector<std::string>> result;
  for (Process& probe : probes) {
    probe.Finish(true);  // the kill is a no-op for those that finished
    const std::vector<std::string> own = quarn_test::Lines(probe.out());
    EXPECT_EQ(lines, own.size()) << "a probe did not finish";
    result.push_back(own);
  }
  return result;
}

// The fields of every key of every process; fails on a malformed line.
std::vector<std::vector<KeyFields>> FieldsOfAll(const std::vector<std::vector<std::string>>& outputs,
                                             std::vector<std::string>& keys) {
  std::vector<std::vector<KeyFields>> all;
  for (const std::vector<std::string>& lines : outputs) {
    all.emplace_back();
    for (const std::string& line : lines) {
      unsigned char key[16];
      EXPECT_TRUE(Quarn::KeyFromString(line.c_str(), key)) << line;
      all.back().push_back(FieldsOf(key));
      keys.push_back(line);
    }
  }
  return all;
}

bool AllDistinct(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) == keys.end();
}

// Eight processes started at the same moment without a "nodeid" file: each
// digests a snapshot of its own, so eight nodes, and no key in common.
TEST(GeneratorProcesses, EightStartedTogetherShareNoKeyAndNoNode) {
  constexpr int kProcesses = 8;
  constexpr std::size_t kEach = 20000;
  TempDir dir;
  std::vector<std::string> keys;
  const auto all = FieldsOfAll(RunTogether(dir, kProcesses, {std::to_string(kEach)}, kEach), keys);
  std::set<std::string> nodes;
  for (const std::vector<KeyFields>& own : all) {
    ASSERT_EQ(kEach, own.size());
    for (const KeyFields& f : own) ASSERT_EQ(own[0].node, f.node) << "one node per process";
    nodes.insert(own[0].node);
  }
  EXPECT_EQ(static_cast<std::size_t>(kProcesses), nodes.size());
  EXPECT_TRUE(AllDistinct(keys)) << "a key was made twice";
}

// Four processes alive at once with one "nodeid" and one "state" of that
// node: only the one that claims the record takes its clock sequence, the
// others draw their own, so no key is shared; both files stay as they were.
// Processes that draw random sequences share one with a chance of 1 in 16,384
// a pair (the documented limit of a shared "nodeid"); such a trial proves
// nothing either way and is run again.
TEST(GeneratorProcesses, FourSharingNodeidAndStateShareNoKey) {
  constexpr int kProcesses = 4;
  constexpr std::size_t kEach = 20000;
  constexpr unsigned kRecordSequence = 0x1234;  // behind the clock: used as it is
  for (int trial = 0;; ++trial) {
    ASSERT_LT(trial, 3) << "every trial drew one random sequence twice";
    TempDir dir;
    dir.Write("nodeid", kNode);
    const std::string state = StateRecord(1, kNode, kRecordSequence);
    dir.Write("state", state);
    struct stat before {};
    ASSERT_EQ(0, stat((dir / "state").c_str(), &before));
    std::vector<std::string> keys;
    const auto all =
        FieldsOfAll(RunTogether(dir, kProcesses, {std::to_string(kEach), "hold"}, kEach), keys);
    std::set<unsigned> sequences;
    int fromRecord = 0;
    for (const std::vector<KeyFields>& own : all) {
      ASSERT_EQ(kEach, own.size());
      for (const KeyFields& f : own) {
        ASSERT_EQ(kNode, f.node);
        ASSERT_EQ(own[0].sequence, f.sequence);
      }
      sequences.insert(own[0].sequence);
      if (own[0].sequence == kRecordSequence) ++fromRecord;
    }
    EXPECT_EQ(kNode, dir.Read("nodeid"));
    EXPECT_EQ(state, dir.Read("state"));
    struct stat after {};
    ASSERT_EQ(0, stat((dir / "state").c_str(), &after));
    EXPECT_EQ(before.st_mtime, after.st_mtime);
    if (sequences.size() < static_cast<std::size_t>(kProcesses)) continue;
    EXPECT_EQ(1, fromRecord) << "processes using the record's clock sequence";
    EXPECT_TRUE(AllDistinct(keys)) << "a key was made twice";
    break;
  }
}

// Copies of "nodeid" and "state" (cp -a: a deployment directory copied)
// each carry the same pair of node and sequence, and each process claims
// its own copy of the file: the host-wide claim of the pair leaves the
// record's sequence to one process, and the other draws its own, so the two
// share no key. A drawn sequence that meets the record's by chance (1 in
// 16,384) proves nothing, and the trial is run again.
TEST(GeneratorProcesses, ProcessesOnCopiesOfTheFilesShareNoKey) {
  constexpr unsigned kRecordSequence = 0x0a5a;
  constexpr std::size_t kEach = 20000;
  for (int trial = 0;; ++trial) {
    ASSERT_LT(trial, 3);
    TempDir original;
    original.Write("nodeid", kNode);
    original.Write("state", StateRecord(1, kNode, kRecordSequence));
    TempDir copy;
    ASSERT_EQ(0, std::system(("cp -a '" + original / "nodeid" + "' '" + original / "state" + "' '" +
                              copy.path() + "'").c_str()));
    Process first = StartProbe(original.path(), {std::to_string(kEach), "hold"});
    Process second = StartProbe(copy.path(), {std::to_string(kEach), "hold"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const bool printed = first.ReadUntil(kEach, deadline) && second.ReadUntil(kEach, deadline);
    EXPECT_EQ(first.Finish(!printed), 0);
    EXPECT_EQ(second.Finish(!printed), 0);
    ASSERT_TRUE(printed);
    std::vector<std::string> keys;
    const auto fields = FieldsOfAll({quarn_test::Lines(first.out()), quarn_test::Lines(second.out())}, keys);
    ASSERT_EQ(kEach, fields[0].size());
    ASSERT_EQ(kEach, fields[1].size());
    const unsigned a = fields[0][0].sequence, b = fields[1][0].sequence;
    if (a != kRecordSequence && b != kRecordSequence) continue;  // both lost a race: no claim seen
    EXPECT_NE(a, b) << "both processes took the record's sequence";
    EXPECT_TRUE(AllDistinct(keys));
    break;
  }
}

// A process that holds the claim on "state" and then closes its descriptors
// (or puts others in their place), as daemons do, keeps the claim: a second
// process started afterwards with the same files draws a sequence of its
// own, so the two never share the record's sequence (two processes of one
// node and one sequence repeat keys wherever their timestamps meet). A
// second process that draws the record's sequence by chance (1 in 16,384)
// proves nothing either way, and the trial is run again, up to three times.
TEST(GeneratorProcesses, ClaimOutlivesTheHoldersDescriptors) {
  constexpr unsigned kRecordSequence = 0x2345;
  constexpr std::size_t kEach = 2000;
  for (const char* mode : {"closefds", "dup2fds"}) {
    SCOPED_TRACE(mode);
    for (int trial = 0;; ++trial) {
      TempDir dir;
      dir.Write("nodeid", kNode);
      dir.Write("state", StateRecord(1, kNode, kRecordSequence));
      Process holder = StartProbe(dir.path(), {std::to_string(kEach), mode});
      ASSERT_TRUE(holder.started());
      const bool printed = holder.ReadUntil(kEach, std::chrono::steady_clock::now() + std::chrono::seconds(30));
      const std::vector<std::string> second = RunProbe(dir.path(), {std::to_string(kEach)});
      EXPECT_TRUE(printed);
      EXPECT_EQ(holder.Finish(!printed), 0);
      const std::vector<std::string> first = quarn_test::Lines(holder.out());
      ASSERT_EQ(kEach, first.size());
      ASSERT_EQ(kEach, second.size());
      std::vector<std::string> keys;
      const auto fields = FieldsOfAll({first, second}, keys);
      EXPECT_EQ(kRecordSequence, fields[0][0].sequence) << "the holder lost the record's sequence";
      if (fields[1][0].sequence == kRecordSequence && trial < 2) continue;
      EXPECT_NE(kRecordSequence, fields[1][0].sequence) << "a second process took the record's sequence";
      EXPECT_TRUE(AllDistinct(keys));
      break;
    }
  }
}

}  // namespace
