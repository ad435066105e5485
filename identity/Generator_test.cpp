// Fresh identities: their layout, their uniqueness across threads and fork,
// and the "nodeid" and "state" files, each watched in a process of its own.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/ForkTesting.h"
#include "testing/Process.h"
#include "testing/TempDir.h"
#endif

#include "platform/Epochs.h"
#include "testing/Fields.h"

namespace {

using quarn_test::FieldsOf;
using quarn_test::KeyFields;

TEST(Generator, KeysCarryVersionVariantAndRisingTimestamps) {
  std::vector<Quarn::Identity> ids(50000);
  const KeyFields first = FieldsOf(ids[0]);
  std::uint64_t previous = 0;
  for (const Quarn::Identity& id : ids) {
    unsigned char key[16];
    id.key(key);
    ASSERT_EQ(0x10, key[7] & 0xf0);
    ASSERT_EQ(0x80, key[8] & 0xc0);
    char text[37];
    id.string(text);
    ASSERT_EQ('1', text[16]);
    ASSERT_TRUE(std::strchr("89ab", text[19]) != nullptr) << text;
    const KeyFields f = FieldsOf(key);
    ASSERT_GT(f.timestamp, previous);
    previous = f.timestamp;
    ASSERT_EQ(first.node, f.node);
    ASSERT_EQ(first.sequence, f.sequence);
  }
}

TEST(Generator, TimestampIsTheWallClock) {
  // 100-ns units since 1582-10-15.
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const std::uint64_t expected =
      Quarn::internal::KeyClock::kToUnix +
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) * 10;
  const std::uint64_t got = FieldsOf(Quarn::Identity()).timestamp;
  const std::uint64_t tenSeconds = 100000000ull;
  EXPECT_LT(got > expected ? got - expected : expected - got, tenSeconds);
}

// Runs body(t) on `count` threads at once, t = 0 .. count - 1, and waits for
// them all.
template <class Body>
void OnThreads(std::size_t count, Body body) {
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < count; ++t) threads.emplace_back(body, t);
  for (std::thread& thread : threads) thread.join();
}

TEST(Generator, ThreadsNeverShareAKey) {
  constexpr std::size_t kThreads = 8;
  constexpr int kEach = 100000;
  std::vector<std::vector<Quarn::Identity>> made(kThreads);
  OnThreads(kThreads, [&made](std::size_t t) {
    made[t].reserve(kEach);
    for (int i = 0; i < kEach; ++i) made[t].emplace_back();
  });
  std::set<Quarn::Identity> all;
  for (const auto& ids : made) all.insert(ids.begin(), ids.end());
  EXPECT_EQ(kThreads * kEach, all.size());
}

// Identity::generate gives what as many default constructions in a row give:
// well-formed keys of one node and sequence with strictly rising timestamps,
// across the runs it takes from the generator (up to 1025 keys each).
TEST(GeneratorBatch, GivesRisingKeysOfOneSequence) {
  for (std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{1024}, std::size_t{1025},
                            std::size_t{1026}, std::size_t{5000}}) {
    SCOPED_TRACE(count);
    const KeyFields before = FieldsOf(Quarn::Identity());
    std::vector<Quarn::Identity> ids(count + 1, Quarn::Identity(Quarn::NullKey));
    Quarn::Identity::generate(ids.data(), count);
    ASSERT_TRUE(ids[count].isNull()) << "wrote past the end";
    std::uint64_t previous = before.timestamp;
    for (std::size_t i = 0; i < count; ++i) {
      unsigned char key[16];
      ids[i].key(key);
      ASSERT_EQ(0x10, key[7] & 0xf0);
      ASSERT_EQ(0x80, key[8] & 0xc0);
      const KeyFields f = FieldsOf(key);
      ASSERT_GT(f.timestamp, previous) << "at " << i;
      ASSERT_EQ(before.node, f.node);
      ASSERT_EQ(before.sequence, f.sequence);
      previous = f.timestamp;
    }
    EXPECT_GT(FieldsOf(Quarn::Identity()).timestamp, previous);
  }
}

TEST(GeneratorBatch, CountZeroDoesNothing) {
  Quarn::Identity untouched(Quarn::NullKey);
  Quarn::Identity::generate(&untouched, 0);
  EXPECT_TRUE(untouched.isNull());
  Quarn::Identity::generate(nullptr, 0);
}

// Batches and single keys on eight threads at once: no key twice.
TEST(GeneratorBatch, InterleavedWithOtherThreadsSharesNoKey) {
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kEach = 60000;
  std::vector<std::vector<Quarn::Identity>> made(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      std::vector<Quarn::Identity>& mine = made[t];
      mine.assign(kEach, Quarn::Identity(Quarn::NullKey));
      if (t % 2 == 0) {
        for (Quarn::Identity& id : mine) id = Quarn::Identity();
        return;
      }
      // Batches of every size from 1 to 3000, in turn.
      for (std::size_t at = 0, size = 1; at < kEach; at += size, size = size % 3000 + 1) {
        Quarn::Identity::generate(mine.data() + at, std::min(size, kEach - at));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<Quarn::Identity> all;
  for (const auto& ids : made) all.insert(all.end(), ids.begin(), ids.end());
  for (const Quarn::Identity& id : all) ASSERT_FALSE(id.isNull());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end())) << "a key was made twice";
}

// The timestamp of a version 6 key, from its standard bytes: 48 bits of
// time_high and time_mid, then the 12 below the version.
std::uint64_t TimeSortedTimestamp(const Quarn::Identity& id) {
  unsigned char bytes[16];
  id.rfcBytes(bytes);
  std::uint64_t high = 0;
  for (int i = 0; i < 6; ++i) high = (high << 8) | bytes[i];
  return (high << 12) | std::uint64_t{bytes[6] & 0x0fu} << 8 | bytes[7];
}

// Version 6 keys in a row: version 6 and the RFC variant, the node and clock
// sequence of the version 1 keys made beside them, timestamps rising past
// theirs, and so each key above the one before in RfcOrder.
TEST(GeneratorTimeSorted, KeysRiseInRfcOrderWithTheFieldsOfVersion1Keys) {
  const KeyFields before = FieldsOf(Quarn::Identity());
  Quarn::Identity previous = Quarn::Identity::timeSorted();
  std::uint64_t last = TimeSortedTimestamp(previous);
  EXPECT_GT(last, before.timestamp);
  for (int i = 0; i < 100000; ++i) {
    const Quarn::Identity id = Quarn::Identity::timeSorted();
    unsigned char bytes[16];
    id.rfcBytes(bytes);
    ASSERT_EQ(0x60, bytes[6] & 0xf0);
    ASSERT_EQ(0x80, bytes[8] & 0xc0);
    ASSERT_EQ(before.node, std::string(reinterpret_cast<const char*>(bytes + 10), 6));
    ASSERT_EQ(before.sequence, FieldsOf(id).sequence);
    ASSERT_TRUE(Quarn::RfcOrder()(previous, id)) << "key " << i;
    ASSERT_GT(TimeSortedTimestamp(id), last);
    last = TimeSortedTimestamp(id);
    previous = id;
  }
  EXPECT_GT(FieldsOf(Quarn::Identity()).timestamp, last);
}

// Version 1 and version 6 keys made at once on eight threads, each thread
// mixing both: one generator hands out every timestamp once, to one key of
// either version.
TEST(GeneratorTimeSorted, Version1And6KeysShareNoTimestamp) {
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kEach = 100000;
  std::vector<std::vector<std::uint64_t>> made(kThreads);
  OnThreads(kThreads, [&made](std::size_t t) {
    std::vector<std::uint64_t>& mine = made[t];
    mine.reserve(kEach);
    for (std::size_t i = 0; i < kEach; ++i) {
      if ((i + t) % 3 == 0) {
        mine.push_back(FieldsOf(Quarn::Identity()).timestamp);
      } else {
        mine.push_back(TimeSortedTimestamp(Quarn::Identity::timeSorted()));
      }
    }
  });
  std::vector<std::uint64_t> all;
  for (const auto& own : made) all.insert(all.end(), own.begin(), own.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end())) << "a timestamp went to two keys";
}

#if !defined(_WIN32)
// Below: the files and other processes, each watched through the probe.

using quarn_test::Process;
using quarn_test::TempDir;

// The probe: `program` with `args` in `dir`, its standard input and output
// on pipes held here, its standard error this one's.
quarn_test::Command ProbeCommand(const std::string& dir, const std::vector<std::string>& args,
                                 const char* program = QUARN_GENERATOR_PROBE) {
  quarn_test::Command command;
  command.program = program;
  command.args = args;
  command.dir = dir;
  command.readErr = false;
  return command;
}

// Starts the probe; with `go` (a pipe) it waits until every holder of the
// pipe's writing end has closed it, so that several can start at one moment.
Process StartProbe(const std::string& dir, const std::vector<std::string>& args,
                   const char* program = QUARN_GENERATOR_PROBE, const int* go = nullptr) {
  return Process::Start(ProbeCommand(dir, args, program), go);
}

// Runs the probe in `dir` and returns its output lines; fails the test when
// it does not finish within 30 seconds or exits badly.
std::vector<std::string> RunProbe(const std::string& dir, const std::vector<std::string>& args,
                                  const char* program = QUARN_GENERATOR_PROBE) {
  const quarn_test::RunResult run = quarn_test::RunProgram(ProbeCommand(dir, args, program));
  if (!run.started) return {};
  EXPECT_TRUE(run.inTime) << "the probe hung in " << dir;
  EXPECT_EQ(run.status, 0) << "the probe failed in " << dir;
  return quarn_test::Lines(run.out);
}

std::vector<KeyFields> ProbeFields(const TempDir& dir, int count) {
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
std::string NodeOfThisProgram() {
  const auto pid = static_cast<std::uint32_t>(getpid());
  const char bytes[6] = {0x01, 0x02, static_cast<char>(pid >> 24), static_cast<char>(pid >> 16),
                         static_cast<char>(pid >> 8), static_cast<char>(pid)};
  return std::string(bytes, 6);
}
const std::string kNode = NodeOfThisProgram();

// A "state" record: timestamp, node, clock sequence, little-endian.
std::string StateRecord(std::uint64_t timestamp, const std::string& node, unsigned sequence) {
  std::string record;
  for (int i = 0; i < 8; ++i) record += static_cast<char>(timestamp >> (8 * i));
  record += node;
  record += static_cast<char>(sequence & 0xff);
  record += static_cast<char>(sequence >> 8);
  return record;
}

TEST(GeneratorFiles, NodeidIsUsedExactly) {
  for (const std::string& node : {kNode, std::string("\xfe\xdc\xba\x98\x76\x54", 6)}) {
    TempDir dir;
    dir.Write("nodeid", node);
    for (const KeyFields& f : ProbeFields(dir, 100)) ASSERT_EQ(node, f.node);
  }
}

TEST(GeneratorFiles, WithoutNodeidTheNodeIsADigestWithTheTopBitSet) {
  TempDir dir;
  const std::vector<KeyFields> first = ProbeFields(dir, 100);
  const std::vector<KeyFields> second = ProbeFields(dir, 1);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  for (const KeyFields& f : first) {
    ASSERT_EQ(first[0].node, f.node);
    ASSERT_EQ(0x80, static_cast<unsigned char>(f.node[0]) & 0x80);
  }
  EXPECT_NE(first[0].node, second[0].node) << "each process digests a fresh snapshot";
}

TEST(GeneratorFiles, StateSuppliesTheClockSequenceForTheSameNode) {
  struct Case {
    const char* what;
    std::uint64_t stateTimestamp;
    unsigned stateSequence;
    unsigned expected;  // the first key's sequence, 14 bits
  };
  const Case cases[] = {
      {"state ahead of the clock", ~std::uint64_t{0} >> 4, 0x1234, 0x1235},
      {"state behind the clock", 1, 0x1234, 0x1234},
      {"sequence wraps", ~std::uint64_t{0} >> 4, 0xffff, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("nodeid", kNode);
    dir.Write("state", StateRecord(c.stateTimestamp, kNode, c.stateSequence));
    const std::vector<KeyFields> keys = ProbeFields(dir, 50);
    for (const KeyFields& f : keys) ASSERT_EQ(c.expected, f.sequence);
  }
}

TEST(GeneratorFiles, StateOfAnotherNodeGivesARandomSequence) {
  // Two processes with the same foreign state: both sequences random, so
  // practically never both the state's own.
  int fromState = 0;
  for (int run = 0; run < 2; ++run) {
    TempDir dir;
    dir.Write("nodeid", kNode);
    dir.Write("state", StateRecord(~std::uint64_t{0} >> 4, "\x09\x09\x09\x09\x09\x09", 0x2222));
    const std::vector<KeyFields> keys = ProbeFields(dir, 1);
    ASSERT_EQ(1u, keys.size());
    if (keys[0].sequence == 0x2222 || keys[0].sequence == 0x2223) ++fromState;
  }
  EXPECT_LT(fromState, 2);
}

TEST(GeneratorFiles, FilesAreNeverCreatedOrChanged) {
  TempDir dir;
  dir.Write("nodeid", kNode);
  const std::string state = StateRecord(12345, kNode, 77);
  dir.Write("state", state);
  struct stat before {};
  stat((dir / "state").c_str(), &before);
  ProbeFields(dir, 2000);
  EXPECT_EQ(kNode, dir.Read("nodeid"));
  EXPECT_EQ(state, dir.Read("state"));
  struct stat after {};
  stat((dir / "state").c_str(), &after);
  EXPECT_EQ(before.st_mtime, after.st_mtime);

  TempDir empty;
  ProbeFields(empty, 10);
  EXPECT_NE(0, access((empty / "nodeid").c_str(), F_OK));
  EXPECT_NE(0, access((empty / "state").c_str(), F_OK));
}

// How a "nodeid" or "state" entry is made in a directory.
enum class Entry { kMissing, kEmpty, kShort, kOversized, kDirectory, kFifo, kDevZero };

void Make(const TempDir& dir, const std::string& name, Entry entry, const std::string& content) {
  const std::string path = dir / name;
  switch (entry) {
    case Entry::kMissing:
      break;
    case Entry::kEmpty:
      dir.Write(name, "");
      break;
    case Entry::kShort:
      dir.Write(name, content.substr(0, 3));
      break;
    case Entry::kOversized:
      dir.Write(name, content + std::string(4096, '\x7f'));
      break;
    case Entry::kDirectory:
      mkdir(path.c_str(), 0700);
      break;
    case Entry::kFifo:
      mkfifo(path.c_str(), 0600);
      break;
    case Entry::kDevZero:
      symlink("/dev/zero", path.c_str());
      break;
  }
}

// Every pairing of the seven kinds of "nodeid" with the seven kinds of
// "state". Only regular files are read; a short file's missing bytes are
// zero, an oversized one gives its first bytes.
TEST(GeneratorFiles, EveryKindOfEntryNeitherHangsNorBreaks) {
  struct Kind {
    Entry entry;
    const char* what;
  };
  const Kind kinds[] = {
      {Entry::kMissing, "missing"},     {Entry::kEmpty, "empty"},
      {Entry::kShort, "short"},         {Entry::kOversized, "oversized"},
      {Entry::kDirectory, "directory"}, {Entry::kFifo, "FIFO"},
      {Entry::kDevZero, "link to /dev/zero"},
  };
  const std::string zeroNode(6, '\0');
  for (const Kind& nodeid : kinds) {
    for (const Kind& state : kinds) {
      SCOPED_TRACE(std::string("nodeid ") + nodeid.what + ", state " + state.what);
      TempDir dir;
      Make(dir, "nodeid", nodeid.entry, kNode);
      // Ahead of the clock, for this process's node when "nodeid" is whole.
      Make(dir, "state", state.entry, StateRecord(~std::uint64_t{0} >> 4, kNode, 0x0abc));

      bool digest = false;
      std::string node;
      switch (nodeid.entry) {
        case Entry::kEmpty:
          node = zeroNode;
          break;
        case Entry::kShort:
          node = kNode.substr(0, 3) + std::string(3, '\0');
          break;
        case Entry::kOversized:
          node = kNode;
          break;
        default:
          digest = true;
          break;
      }
      // The sequence the state supplies, or -1 for a random one. An empty or
      // short state names the node 00..00 with a timestamp behind the clock.
      int sequence = -1;
      if (state.entry == Entry::kOversized && node == kNode) sequence = 0x0abd;
      if ((state.entry == Entry::kEmpty || state.entry == Entry::kShort) && node == zeroNode) {
        sequence = 0;
      }

      const std::vector<KeyFields> keys = ProbeFields(dir, 20);
      ASSERT_FALSE(keys.empty());
      for (const KeyFields& f : keys) {
        if (digest) {
          ASSERT_EQ(0x80, static_cast<unsigned char>(f.node[0]) & 0x80);
          ASSERT_EQ(keys[0].node, f.node);
        } else {
          ASSERT_EQ(node, f.node);
        }
        ASSERT_EQ(keys[0].sequence, f.sequence);
      }
      if (sequence >= 0) {
        EXPECT_EQ(static_cast<unsigned>(sequence), keys[0].sequence);
      }
    }
  }
}

// Only what an administrator would count as the process's own file is read:
// a regular file of the effective user or root, on a file system that holds
// data, reached through a symbolic link only when the link too belongs to the
// effective user or root. Anything else counts as missing (the node is a
// digest): a user who can write a root process's working directory cannot
// plant a link to a file only root may read, nor a view of the kernel's.
TEST(GeneratorFiles, OnlyFilesOfTheUserOrRootAreRead) {
  constexpr uid_t kOther = 65534;  // nobody
  struct Case {
    const char* what;
    bool needsRoot;  // only root can give a file or link to another user
    void (*make)(const TempDir& dir);
    bool read;
  };
  const Case cases[] = {
      {"a file of our own", false, [](const TempDir& dir) { dir.Write("nodeid", kNode); }, true},
      {"a link of our own to a file of our own", false,
       [](const TempDir& dir) {
         dir.Write("target", kNode);
         symlink("target", (dir / "nodeid").c_str());
       },
       true},
      {"a file of another user", true,
       [](const TempDir& dir) {
         dir.Write("nodeid", kNode);
         chown((dir / "nodeid").c_str(), kOther, kOther);
       },
       false},
      {"a link of another user to a file of our own", true,
       [](const TempDir& dir) {
         dir.Write("target", kNode);
         symlink("target", (dir / "nodeid").c_str());
         lchown((dir / "nodeid").c_str(), kOther, kOther);
       },
       false},
      {"a link of our own to a file of another user", true,
       [](const TempDir& dir) {
         dir.Write("target", kNode);
         chown((dir / "target").c_str(), kOther, kOther);
         symlink("target", (dir / "nodeid").c_str());
       },
       false},
      {"a link to a file of procfs", false,
       [](const TempDir& dir) { symlink("/proc/self/status", (dir / "nodeid").c_str()); }, false},
      {"a link to a file of sysfs", false,
       [](const TempDir& dir) { symlink("/sys/kernel/uevent_seqnum", (dir / "nodeid").c_str()); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0) continue;  // cannot be set up
    TempDir dir;
    c.make(dir);
    const std::vector<KeyFields> keys = ProbeFields(dir, 3);
    ASSERT_FALSE(keys.empty());
    if (c.read) {
      EXPECT_EQ(kNode, keys[0].node);
    } else {
      EXPECT_EQ(0x80, static_cast<unsigned char>(keys[0].node[0]) & 0x80) << "the file was read";
    }
  }
}

// A FIFO named "state" with a writer waiting to open it: the generator never
// opens it, so the writer keeps waiting (an open for reading would release
// it, and the close that follows kill it with SIGPIPE at its first write).
TEST(GeneratorFiles, AFifoIsNeverOpened) {
  TempDir dir;
  ASSERT_EQ(0, mkfifo((dir / "state").c_str(), 0600));
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = open((dir / "state").c_str(), O_WRONLY);
    const char byte = 1;
    _exit(fd >= 0 && write(fd, &byte, 1) == 1 ? 0 : 1);
  }
  ProbeFields(dir, 3);
  int status = 0;
  EXPECT_EQ(0, waitpid(writer, &status, WNOHANG)) << "the writer was released";
  kill(writer, SIGKILL);
  waitpid(writer, &status, 0);
}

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

// The first key of a fresh process with each of its allocations failing in
// turn: it allocates nothing, and a second key always follows at once.
TEST(GeneratorMemory, FirstKeyNeedsNoAllocation) {
  TempDir dir;
  const std::vector<std::string> lines = RunProbe(dir.path(), {"nomem"}, QUARN_GENERATOR_PROBE_NOMEM);
  ASSERT_FALSE(lines.empty());
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ("ok", lines[i].substr(lines[i].rfind(' ') + 1)) << lines[i];
  EXPECT_EQ("allocations 0", lines.back());
}

// A fork on the main thread while another thread makes the process's first
// key: in every one of 2000 fresh processes the child still makes keys. The
// same with the other thread inside the process's first name-based keys
// ("name-race") and no "nodeid", so that the child's first key digests the
// host too: the digest keeps no state that a fork could copy half made. And
// with four threads racing the first key ("threads-race"), which may each
// register the fork handlers: a fork that runs them more than once, during
// the race or after it, still locks and unlocks once.
TEST(GeneratorFork, ForkRacingTheFirstKeyNeverHangsTheChild) {
  const struct {
    const char* mode;
    bool nodeid;
  } cases[] = {{"race", true}, {"name-race", false}, {"threads-race", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    TempDir dir;
    if (c.nodeid) dir.Write("nodeid", kNode);  // no digest: cheaper trials
    const std::vector<std::string> lines = RunProbe(dir.path(), {"2000", c.mode});
    ASSERT_EQ(1u, lines.size());
    long ok = 0, hung = -1, failed = -1;
    ASSERT_EQ(3, std::sscanf(lines[0].c_str(), "ok %ld hung %ld failed %ld", &ok, &hung, &failed)) << lines[0];
    EXPECT_EQ(0, hung);
    EXPECT_EQ(0, failed);
    EXPECT_GE(ok, 20) << "too few trials ran";  // 2000 unless a sanitizer or an emulator slows them
  }
}

// With "state" too, the parent keeps the record's sequence (it holds the
// claim, which the children share) and the children draw others.
enum ProbeFiles { kDigest, kNodeid, kNodeidAndState };

// A parent and two children made `how` ("fork", "_Fork" or "clone"), the
// second made after the first ended: no key of a child equals one of the
// parent. Without "nodeid" each child digests a node of its own, unlike its
// parent's and its sibling's; with "nodeid" every child draws a sequence
// other than its parent's.
void ExpectChildrenShareNoKey(const char* how, ProbeFiles files) {
  SCOPED_TRACE(std::string(how) + (files == kDigest ? ", node from the digest" : files == kNodeid ? ", node from nodeid" : ", nodeid and state"));
  TempDir dir;
  if (files >= kNodeid) dir.Write("nodeid", kNode);
  if (files == kNodeidAndState) dir.Write("state", StateRecord(1, kNode, 0x0777));
  std::map<char, std::set<std::string>> keys;  // P, C, S
  std::map<char, std::set<std::string>> nodes;
  std::map<char, std::set<unsigned>> sequences;
  for (const std::string& line : RunProbe(dir.path(), {"100000", how})) {
    ASSERT_GT(line.size(), 2u);
    unsigned char key[16];
    ASSERT_TRUE(Quarn::KeyFromString(line.c_str() + 2, key)) << line;
    keys[line[0]].insert(line.substr(2));
    nodes[line[0]].insert(FieldsOf(key).node);
    sequences[line[0]].insert(FieldsOf(key).sequence);
  }
  EXPECT_EQ(100001u, keys['P'].size());
  EXPECT_EQ(100000u, keys['C'].size());
  EXPECT_EQ(100000u, keys['S'].size());
  for (char child : {'C', 'S'}) {
    for (const std::string& key : keys[child]) ASSERT_EQ(0u, keys['P'].count(key)) << child << " " << key;
    ASSERT_EQ(1u, nodes[child].size());
    ASSERT_EQ(1u, sequences[child].size());
    if (files == kDigest) {
      EXPECT_NE(*nodes['P'].begin(), *nodes[child].begin()) << child << " kept the parent's node";
    } else {
      EXPECT_NE(*sequences['P'].begin(), *sequences[child].begin()) << child << " kept the parent's sequence";
    }
  }
  if (files == kDigest) {
    EXPECT_NE(*nodes['C'].begin(), *nodes['S'].begin()) << "two children share a node";
  }
  if (files == kNodeidAndState) {
    EXPECT_EQ(std::set<unsigned>{0x0777u}, sequences['P']);
  }
}

// Two children of one parent, forked one after the other from the same
// state, with the node from "nodeid": each draws its sequence afresh (the
// random source is seeded again in every child), so they differ. Equal
// draws by chance (1 in 16,384) prove nothing, and the trial is run again.
TEST(GeneratorFork, ChildrenOfOneParentDrawSequencesOfTheirOwn) {
  for (int trial = 0;; ++trial) {
    ASSERT_LT(trial, 3) << "every pair of children drew one sequence";
    TempDir dir;
    dir.Write("nodeid", kNode);
    std::map<char, std::set<unsigned>> sequences;
    for (const std::string& line : RunProbe(dir.path(), {"10", "fork"})) {
      unsigned char key[16];
      ASSERT_TRUE(Quarn::KeyFromString(line.c_str() + 2, key)) << line;
      sequences[line[0]].insert(FieldsOf(key).sequence);
    }
    ASSERT_EQ(1u, sequences['C'].size());
    ASSERT_EQ(1u, sequences['S'].size());
    if (sequences['C'] != sequences['S']) break;
  }
}

TEST(GeneratorFork, ParentAndChildrenShareNoKey) {
  for (const ProbeFiles files : {kDigest, kNodeid, kNodeidAndState}) {
    ExpectChildrenShareNoKey("fork", files);
  }
}

// Children made by _Fork() or a raw clone run no fork handlers; they tell
// themselves apart by the generator's page that the system wipes on fork.
TEST(GeneratorFork, ChildrenWithoutForkHandlersShareNoKey) {
  if (!quarn_test::SystemWipesPagesOnFork()) {
    GTEST_SKIP() << "this system does not wipe MADV_WIPEONFORK pages in a child, so a child made "
                    "without the fork handlers cannot tell itself from its parent";
  }
  ExpectChildrenShareNoKey("_Fork", kDigest);
  ExpectChildrenShareNoKey("_Fork", kNodeid);
  ExpectChildrenShareNoKey("clone", kNodeidAndState);
}

// An OpenSSL configuration that loads only the base provider (which refuses
// MD5, as a FIPS-only setup does) has no say over the node's digest: the
// node still has bit 0x80 of its first byte set, one node serves the whole
// process, and two processes share no key.
TEST(GeneratorNode, CryptoConfigurationThatRefusesMd5ChangesNoNode) {
  TempDir dir;
  dir.Write("openssl.cnf",
            "openssl_conf = openssl_init\n"
            "[openssl_init]\nproviders = provider_sect\n"
            "[provider_sect]\nbase = base_sect\n"
            "[base_sect]\nactivate = 1\n");
  quarn_test::Command command = ProbeCommand(dir.path(), {"1000"});
  command.set = {{"OPENSSL_CONF", dir / "openssl.cnf"}};
  std::vector<std::string> runs[2];
  for (std::vector<std::string>& lines : runs) {
    const quarn_test::RunResult run = quarn_test::RunProgram(command);
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.inTime) << "the probe hung";
    EXPECT_EQ(run.status, 0) << "the probe failed";
    lines = quarn_test::Lines(run.out);
  }
  std::set<std::string> all, nodes;
  for (const std::vector<std::string>& lines : runs) {
    ASSERT_EQ(1000u, lines.size());
    std::set<std::string> own;
    for (const std::string& line : lines) {
      unsigned char key[16];
      ASSERT_TRUE(Quarn::KeyFromString(line.c_str(), key)) << line;
      own.insert(FieldsOf(key).node);
      all.insert(line);
    }
    ASSERT_EQ(1u, own.size()) << "one node per process";
    EXPECT_EQ(0x80, static_cast<unsigned char>(own.begin()->at(0)) & 0x80);
    nodes.insert(*own.begin());
  }
  EXPECT_EQ(2u, nodes.size());
  EXPECT_EQ(2000u, all.size());
}

#endif  // !defined(_WIN32)

}  // namespace
