// The generator's timestamp and clock-sequence rules, driven by a substitute
// clock so that the clock can stand still, move slowly or go back.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "identity/Generator.h"

#if defined(__linux__)
#include <dirent.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using Quarn::internal::GenerateKey;
using Quarn::internal::kGregorianTo1601;

// The substitute clock: stands at `now`, or moves one unit every `step`
// readings when `step` is not zero; counts its readings.
std::atomic<std::uint64_t> now{0};
std::atomic<std::uint64_t> step{0};
std::atomic<std::uint64_t> readings{0};
// After `holdFor` readings since it was set, the clock moves one unit on.
std::atomic<std::uint64_t> holdFor{0};
// After `setBackAfter` readings (and until `holdFor`), the clock shows
// `setBackTo`.
std::atomic<std::uint64_t> setBackAfter{0};
std::atomic<std::uint64_t> setBackTo{0};

std::uint64_t FakeClock() {
  const std::uint64_t n = ++readings;
  if (holdFor != 0 && n > holdFor) return now + 1;
  if (setBackAfter != 0 && n > setBackAfter) return setBackTo;
  if (step != 0) return now + n / step;
  return now;
}

struct Fields {
  std::uint64_t timestamp;
  unsigned sequence;
};

Fields FieldsOf(const unsigned char (&key)[16]) {
  Fields f{0, 0};
  for (int i = 3; i >= 0; --i) f.timestamp = (f.timestamp << 8) | key[i];
  f.timestamp |= std::uint64_t{key[4]} << 32 | std::uint64_t{key[5]} << 40;
  f.timestamp |= std::uint64_t{key[6]} << 48 | std::uint64_t{key[7] & 0x0fu} << 56;
  f.sequence = (unsigned{key[8]} & 0x3fu) << 8 | key[9];
  return f;
}

Fields Generate() {
  unsigned char key[16];
  GenerateKey(key);
  return FieldsOf(key);
}

// Each test starts a fresh generator in an empty directory of its own.
class GeneratorClock : public testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    oldCwd_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("quarn-clock-" + std::to_string(std::random_device()()));
    ASSERT_TRUE(fs::create_directory(dir_));
    fs::current_path(dir_);
    now = 130000000000000000ull;  // some moment in 2012, in units since 1601
    step = 0;
    readings = 0;
    holdFor = 0;
    setBackAfter = 0;
    Quarn::internal::SetClockForTesting(FakeClock);
    Quarn::internal::ResetGeneratorForTesting();
  }
  void TearDown() override {
    Quarn::internal::SetClockForTesting(nullptr);
    Quarn::internal::ResetGeneratorForTesting();
    std::error_code ignored;
    if (!oldCwd_.empty()) std::filesystem::current_path(oldCwd_, ignored);
    std::filesystem::remove_all(dir_, ignored);
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::uint64_t Timestamp(std::uint64_t clock) { return clock + kGregorianTo1601; }

  std::filesystem::path dir_;
  std::filesystem::path oldCwd_;
};

TEST_F(GeneratorClock, OneClockValueServes1025KeysThenWaits) {
  const Fields first = Generate();
  EXPECT_EQ(Timestamp(now), first.timestamp);
  for (std::uint64_t i = 1; i <= 1024; ++i) {
    const Fields f = Generate();
    ASSERT_EQ(first.timestamp + i, f.timestamp);
    ASSERT_EQ(first.sequence, f.sequence);
  }
  // The 1026th key must wait until the clock shows a new value.
  readings = 0;
  holdFor = 500;
  const Fields waited = Generate();
  EXPECT_GT(readings.load(), 500u) << "the key did not wait for the clock";
  EXPECT_EQ(first.timestamp + 1025, waited.timestamp);
  EXPECT_EQ(first.sequence, waited.sequence);
}

TEST_F(GeneratorClock, TimestampsRiseStrictlyOnASlowClock) {
  // A clock that moves once every three readings: the previous key's count
  // would otherwise run into the next reading and repeat timestamps.
  step = 3;
  std::set<std::uint64_t> seen;
  std::uint64_t previous = 0;
  unsigned sequence = Generate().sequence;
  for (int i = 0; i < 100000; ++i) {
    const Fields f = Generate();
    ASSERT_GT(f.timestamp, previous);
    ASSERT_EQ(sequence, f.sequence) << "the sequence changed without a clock set back";
    previous = f.timestamp;
  }
}

// A run that the clock keeps pace with: 1024 keys on one clock value put the
// run 1023 ahead, then the clock moves one unit at every reading, so key
// after key takes the run's next timestamp and the run's lead (how far its
// last timestamp lies above the reading that began it) grows past the
// largest that the run state holds. The run goes on: each timestamp one
// above the last, the sequence unchanged. (A lead that overflowed its field
// would spoil the run state's era tag, and the next key would never end.)
TEST_F(GeneratorClock, ARunPastItsLargestLeadGoesOn) {
  const Fields first = Generate();
  for (int i = 1; i < 1024; ++i) Generate();
  readings = 0;
  step = 1;
  for (std::uint64_t i = 1024; i < 6000; ++i) {
    const Fields f = Generate();
    ASSERT_EQ(first.timestamp + i, f.timestamp) << "key " << i;
    ASSERT_EQ(first.sequence, f.sequence) << "key " << i;
  }
}

TEST_F(GeneratorClock, ClockSetBackBumpsTheSequence) {
  const Fields before = Generate();
  Generate();
  now = now - 10000000;  // one second back
  const Fields after = Generate();
  EXPECT_EQ(Timestamp(now), after.timestamp);
  EXPECT_EQ((before.sequence + 1) & 0x3fff, after.sequence);
  const Fields next = Generate();
  EXPECT_EQ(after.sequence, next.sequence);
  EXPECT_EQ(after.timestamp + 1, next.timestamp);
}

TEST_F(GeneratorClock, SmallSetBackWithinARunBumpsTheSequenceWithoutWaiting) {
  // 1025 keys at T and one each at T+1 and T+2 carry the count to T+1026;
  // a reading of T+1 then lies more than 1024 below it although it is not
  // below the run's start: a clock set back, not a clock to wait for.
  const std::uint64_t t = now;
  const Fields first = Generate();
  for (int i = 0; i < 1024; ++i) Generate();
  now = t + 1;
  Generate();
  now = t + 2;
  EXPECT_EQ(Timestamp(t) + 1026, Generate().timestamp);
  now = t + 1;
  readings = 0;
  const Fields after = Generate();
  EXPECT_LE(readings.load(), 2u) << "the key waited for the clock";
  EXPECT_EQ(Timestamp(t + 1), after.timestamp);
  EXPECT_EQ((first.sequence + 1) & 0x3fff, after.sequence);
}

TEST_F(GeneratorClock, SequenceWrapsFrom65535ToZero) {
  const std::string node("\x11\x22\x33\x44\x55\x66", 6);
  Write("nodeid", node);
  // A state record behind the clock with sequence 65535: the first key keeps it.
  std::string record(8, '\0');
  record[0] = 1;
  record += node;
  record += "\xff\xff";
  Write("state", record);
  EXPECT_EQ(0x3fffu, Generate().sequence);
  now = now - 1000;
  EXPECT_EQ(0u, Generate().sequence);
}

TEST_F(GeneratorClock, CallersRandSequenceIsLeftAlone) {
  // The first key of a process draws a random clock sequence; the sequence
  // that callers' rand() gives after their own srand must not change.
  std::srand(42);
  const int first = std::rand();
  const int second = std::rand();
  std::srand(42);
  Generate();
  now = now - 1000;  // and a clock set back
  Generate();
  EXPECT_EQ(first, std::rand());
  EXPECT_EQ(second, std::rand());
}

TEST_F(GeneratorClock, ClockSetBackDuringTheWaitEndsItAtOnce) {
  const Fields first = Generate();
  for (int i = 0; i < 1024; ++i) Generate();
  // The 1026th key waits for the clock; after 500 readings the clock steps
  // one second back. (`holdFor` only ends a wait that missed the step.)
  readings = 0;
  setBackTo = now - 10000000;
  setBackAfter = 500;
  holdFor = 5000000;
  const Fields waited = Generate();
  EXPECT_LT(readings.load(), 510u) << "the key kept waiting after the clock went back";
  EXPECT_EQ(Timestamp(setBackTo), waited.timestamp);
  EXPECT_EQ((first.sequence + 1) & 0x3fff, waited.sequence);
}

// A batch takes what single keys would: at a clock standing still, 1025
// keys from one reading, rising by one, one sequence; the next key waits.
TEST_F(GeneratorClock, BatchTakesARunFromOneReading) {
  std::vector<Quarn::Identity> ids(1025, Quarn::Identity(Quarn::NullKey));
  Quarn::Identity::generate(ids.data(), ids.size());
  EXPECT_LE(readings.load(), 2u) << "the batch read the clock per key";
  unsigned char key[16];
  ids[0].key(key);
  const Fields first = FieldsOf(key);
  EXPECT_EQ(Timestamp(now), first.timestamp);
  for (std::size_t i = 1; i < ids.size(); ++i) {
    ids[i].key(key);
    const Fields f = FieldsOf(key);
    ASSERT_EQ(first.timestamp + i, f.timestamp);
    ASSERT_EQ(first.sequence, f.sequence);
  }
  readings = 0;
  holdFor = 300;
  Quarn::Identity next;
  EXPECT_GT(readings.load(), 300u) << "the key after the batch did not wait";
  next.key(key);
  EXPECT_EQ(first.timestamp + 1025, FieldsOf(key).timestamp);
}

// Eight threads (half of them in batches) while the clock steps back again
// and again onto values it showed before: a key that paired a timestamp of
// one run with the clock sequence of another would repeat a key.
TEST_F(GeneratorClock, ThreadsAcrossClockSetBacksShareNoKey) {
  step = 4;  // the clock moves one unit every four readings (of all threads)
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kEach = 100000;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> keysMade{0}, finished{0};
  std::vector<std::vector<Quarn::Identity>> made(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, &stop, &keysMade, &finished, t] {
      std::vector<Quarn::Identity>& mine = made[t];
      mine.assign(kEach, Quarn::Identity(Quarn::NullKey));
      std::size_t at = 0;
      for (; at < kEach && !stop; ++at) {
        if (t % 2 == 0) {
          mine[at] = Quarn::Identity();
          ++keysMade;
        } else {
          const std::size_t size = std::min<std::size_t>(1 + at % 700, kEach - at);
          Quarn::Identity::generate(mine.data() + at, size);
          keysMade += size;
          at += size - 1;
        }
      }
      mine.resize(at);
      ++finished;
    });
  }
  // Every 200 keys (however slow the build), the clock steps 3000 units
  // below what it shows, so below the last timestamp by more than 1024.
  for (std::size_t back = 1; back <= 3000 && finished < kThreads; ++back) {
    while (keysMade < back * 200 && finished < kThreads) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    now -= 3000;
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  std::vector<Quarn::Identity> all;
  std::set<unsigned> sequences;
  for (const auto& ids : made) {
    for (const Quarn::Identity& id : ids) {
      unsigned char key[16];
      id.key(key);
      ASSERT_EQ(0x10, key[7] & 0xf0);
      ASSERT_EQ(0x80, key[8] & 0xc0);
      sequences.insert(FieldsOf(key).sequence);
      all.push_back(id);
    }
  }
  EXPECT_GT(sequences.size(), 1u) << "the clock never went back";
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end())) << "a key was made twice";
}

// Threads racing set-backs: eight threads make keys (half of them in
// batches) while the clock steps back 2000 times, each time after keys were
// made since the last. Every set-back moves the clock sequence on by exactly
// one, however many threads saw it; a thread that carried a reading from
// before a set-back into the new era would make the next keys see a second
// one.
TEST_F(GeneratorClock, SetBacksRacedByThreadsMoveTheSequenceOnceEach) {
  step = 2;
  constexpr std::size_t kThreads = 8;
  constexpr unsigned kSetBacks = 2000;
  const unsigned first = Generate().sequence;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> keysMade{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&stop, &keysMade, t] {
      Quarn::Identity batch[16];
      while (!stop) {
        if (t % 2 == 0) {
          Generate();
          ++keysMade;
        } else {
          Quarn::Identity::generate(batch, 1 + t);
          keysMade += 1 + t;
        }
      }
    });
  }
  for (unsigned back = 0; back < kSetBacks; ++back) {
    // More keys than threads since the last step: at least one key read
    // the clock after it.
    const std::size_t target = keysMade + 4 * kThreads;
    while (keysMade < target) std::this_thread::yield();
    now -= 5000;
  }
  const std::size_t target = keysMade + 4 * kThreads;
  while (keysMade < target) std::this_thread::yield();
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ((first + kSetBacks) & 0x3fff, Generate().sequence) << "set-backs: " << kSetBacks;
}

// A key made on a thread of its own that pauses once it has read the era
// and the run state, before its swap, until Finish lets it go on.
class PausedKey {
 public:
  explicit PausedKey(Fields (*make)() = Generate) {
    pausing = 1;
    release = false;
    Quarn::internal::SetPauseForTesting([] {
      int expected = 1;
      if (pausing.compare_exchange_strong(expected, 2)) {
        while (!release) std::this_thread::yield();
      }
    });
    thread_ = std::thread([this, make] { fields_ = make(); });
    while (pausing != 2) std::this_thread::yield();
  }
  ~PausedKey() { Finish(); }
  // Lets the key go on and returns it.
  Fields Finish() {
    release = true;
    if (thread_.joinable()) thread_.join();
    Quarn::internal::SetPauseForTesting(nullptr);
    return fields_;
  }

 private:
  static inline std::atomic<int> pausing{0};  // 1: the next key pauses; 2: paused
  static inline std::atomic<bool> release{false};
  Fields fields_{0, 0};
  std::thread thread_;
};

// A key that read the era, then waited while another thread set the clock
// back, takes the new era's clock sequence: a timestamp is never paired with
// the sequence of another era. (Without the era checks the paused key keeps
// the old sequence, with a timestamp of the new era's run.)
TEST_F(GeneratorClock, ThreadPausedAcrossASetBackTakesTheNewEra) {
  const unsigned before = Generate().sequence;
  for (int i = 0; i < 100; ++i) Generate();
  PausedKey slow;
  now -= 10000000;  // one second back, seen by the next key
  const unsigned after = Generate().sequence;
  for (int i = 0; i < 100; ++i) Generate();
  const unsigned paused = slow.Finish().sequence;
  EXPECT_EQ((before + 1) & 0x3fff, after);
  EXPECT_EQ(after, paused) << "the paused key kept the old era's clock sequence";
}

// A key whose swap lost to a run started from a later reading: while the
// run's next timestamp lies within 1024 units of its own reading it takes
// that timestamp without reading the clock again (a hidden set-back is left
// to the next key whose swap was not overtaken); further behind, it reads
// the clock again. Either way the sequence stays and the timestamps rise.
TEST_F(GeneratorClock, ThreadOvertakenByALaterRunTakesItsNextTimestamp) {
  struct Case {
    std::uint64_t ahead;  // how far the later run's reading lies above the paused key's
    std::uint64_t rereadings;
  };
  const Case cases[] = {{5, 0}, {1023, 0}, {1024, 1}, {5000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("ahead " + std::to_string(c.ahead));
    Quarn::internal::ResetGeneratorForTesting();
    const Fields first = Generate();
    now += 10;  // the next key starts a new run
    PausedKey slow;
    now += c.ahead;
    const Fields later = Generate();  // a run from a reading above the paused key's
    const std::uint64_t before = readings;
    const Fields paused = slow.Finish();
    EXPECT_EQ(c.rereadings, readings - before);
    EXPECT_EQ(first.sequence, paused.sequence);
    EXPECT_EQ(first.sequence, later.sequence);
    EXPECT_EQ(later.timestamp + 1, paused.timestamp);
  }
}

// The run state's era tag repeats after 512 eras. A key that read an era's
// first run state, then waited while 512 set-backs each opened an era whose
// first run state is the same word, wins its swap against the last of them,
// and must still be dropped for the era it read: kept, it pairs the old
// base and clock sequence with a swap of the new era. Both ways in.
TEST_F(GeneratorClock, ThreadPausedAcrossTheTagsWrapTakesTheNewEra) {
  struct Case {
    const char* name;
    Fields (*make)();
  };
  const Case cases[] = {
      {"GenerateKey", Generate},
      {"ReserveKeys", [] {
         const Quarn::internal::KeyRun run = Quarn::internal::ReserveKeys(1);
         unsigned char key[16];
         Quarn::internal::ComposeKey(run, run.first, key);
         return FieldsOf(key);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quarn::internal::ResetGeneratorForTesting();
    Generate();
    now -= 10000;  // a set-back: the era's run state is its first run's
    Generate();
    PausedKey slow(c.make);
    Fields last{0, 0};
    for (int back = 0; back < 512; ++back) {
      now -= 10000;
      last = Generate();
    }
    const Fields paused = slow.Finish();
    EXPECT_EQ(last.sequence, paused.sequence) << "the paused key kept the old era's clock sequence";
    EXPECT_GT(paused.timestamp, last.timestamp);
  }
}

// A clock moved 30 days on: the era takes a new base, the clock sequence
// stays, and timestamps go on rising from the new reading.
TEST_F(GeneratorClock, ClockFarAheadKeepsTheSequenceAndRises) {
  const Fields first = Generate();
  const std::uint64_t jump = 30ull * 24 * 3600 * 10000000;
  now += jump;
  const Fields later = Generate();
  EXPECT_EQ(first.sequence, later.sequence);
  EXPECT_EQ(Timestamp(now), later.timestamp);
  // Steady keys across the point where the old base could no longer hold
  // the offset, with a clock that moves every 3 readings.
  step = 3;
  std::uint64_t previous = later.timestamp;
  for (int i = 0; i < 20000; ++i) {
    const Fields f = Generate();
    ASSERT_GT(f.timestamp, previous);
    ASSERT_EQ(first.sequence, f.sequence);
    previous = f.timestamp;
  }
}

#if defined(__linux__)
// The descriptors of this process open on `name` in the current directory.
int DescriptorsOn(const std::string& name) {
  const std::string target = std::filesystem::canonical(name).string();
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      char link[4096];
      const std::string path = std::string("/proc/self/fd/") + entry->d_name;
      const ssize_t size = readlink(path.c_str(), link, sizeof link - 1);
      if (size > 0 && std::string(link, static_cast<std::size_t>(size)) == target) ++count;
    }
    closedir(dir);
  }
  return count;
}

// The claim on "state" holds no descriptor that the process could close,
// and the testing reset (the only way to a second claim in one process)
// gives the first claim up: the next first key claims the record again,
// which a claim still held on the earlier open file would refuse.
TEST_F(GeneratorClock, ClaimHoldsNoDescriptorAndAResetGivesItUp) {
  const std::string node("\x11\x22\x33\x44\x55\x66", 6);
  Write("nodeid", node);
  std::string record(8, '\0');
  record[0] = 1;  // behind the clock: the record's sequence as it is
  record += node;
  record += "\x34\x12";
  Write("state", record);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(0x1234u, Generate().sequence);
    EXPECT_EQ(0, DescriptorsOn("state"));
    Quarn::internal::ResetGeneratorForTesting();
  }
}

// A clock that goes back far every 64 readings, so that keys often take the
// locked path.
std::uint64_t OftenSetBackClock() {
  const std::uint64_t n = ++readings;
  return now + n - (n / 64) * 5000;
}

// A thread of real-time priority that waits for the generator never keeps
// the holder of what it waits for from running. Both threads share one
// processor: A makes keys back to back, B (SCHED_FIFO) sleeps 200 us and
// makes a key, 300 times; the clock goes back every 64 readings, so A often
// holds the lock when B comes. B must finish within 10 seconds. Runs in a
// child process, so that a thread that spins for good ends with it.
TEST_F(GeneratorClock, RealTimeThreadNeverStarvesTheHolder) {
  constexpr int kSkipped = 77, kHung = 78;
  Quarn::internal::SetClockForTesting(OftenSetBackClock);
  Generate();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) _exit(1);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(1);  // inherited by both threads
    std::atomic<bool> done{false};
    std::thread a([&done] {
      while (!done) Generate();
    });
    int outcome = 0;
    std::thread b([&done, &outcome] {
      sched_param priority{};
      priority.sched_priority = 1;
      if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) != 0) {
        outcome = kSkipped;
      } else {
        for (int i = 0; i < 300; ++i) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          Generate();
        }
      }
      done = true;
    });
    // The main thread may run elsewhere: it ends the child when B hangs.
    CPU_SET(cpu, &allowed);
    pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
    for (int waited = 0; !done && waited < 10000; ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done) _exit(kHung);
    b.join();
    a.join();
    std::exit(outcome);
  }
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  if (WEXITSTATUS(status) == kSkipped) {
    GTEST_SKIP() << "SCHED_FIFO refused: raising a thread's priority needs CAP_SYS_NICE";
  }
  EXPECT_NE(kHung, WEXITSTATUS(status)) << "the real-time thread waited for good";
  EXPECT_EQ(0, WEXITSTATUS(status));
}
#endif  // defined(__linux__)

#if defined(__linux__)
// Makes every getrandom call of this process fail with ENOSYS, as on a
// kernel or a sandbox without it. False when the filter cannot be installed.
bool RefuseGetrandom() {
#if defined(__x86_64__)
  constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
  return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
#endif
}

// Without the system's random source the generator still seeds its clock
// sequence (another source, else the clock) and names its node: in two
// processes refused getrandom, with the same substitute clock, every key is
// well formed, one node with bit 0x80 set serves each process, and no key is
// shared.
TEST_F(GeneratorClock, NoSystemRandomSourceStillGivesDistinctKeys) {
  constexpr int kEach = 200;
  constexpr int kSkipped = 77;
  std::set<std::string> all, nodes;
  for (int process = 0; process < 2; ++process) {
    int out[2];
    ASSERT_EQ(0, pipe(out));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(out[0]);
      unsigned char probe = 0;
      if (!RefuseGetrandom() || syscall(SYS_getrandom, &probe, 1, 0) != -1) std::_Exit(kSkipped);
      unsigned char keys[kEach][16];
      for (auto& key : keys) GenerateKey(key);
      const bool written = write(out[1], keys, sizeof keys) == static_cast<ssize_t>(sizeof keys);
      // exit, not _exit: a coverage build keeps the child's counts.
      std::exit(written ? 0 : 1);
    }
    close(out[1]);
    std::vector<unsigned char> bytes(kEach * 16);
    std::size_t got = 0;
    for (ssize_t n; got < bytes.size() && (n = read(out[0], bytes.data() + got, bytes.size() - got)) > 0;) {
      got += static_cast<std::size_t>(n);
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkipped) GTEST_SKIP() << "no seccomp filter could refuse getrandom here";
    ASSERT_EQ(0, WEXITSTATUS(status));
    ASSERT_EQ(bytes.size(), got);
    std::set<std::string> own;
    for (int i = 0; i < kEach; ++i) {
      const unsigned char* key = bytes.data() + 16 * i;
      ASSERT_EQ(0x10, key[7] & 0xf0);
      ASSERT_EQ(0x80, key[8] & 0xc0);
      ASSERT_EQ(0x80, key[10] & 0x80);
      own.insert(std::string(reinterpret_cast<const char*>(key + 10), 6));
      all.insert(std::string(reinterpret_cast<const char*>(key), 16));
    }
    ASSERT_EQ(1u, own.size());
    nodes.insert(*own.begin());
  }
  EXPECT_EQ(2u, nodes.size());
  EXPECT_EQ(2u * kEach, all.size());
}

#endif  // defined(__linux__)

}  // namespace
