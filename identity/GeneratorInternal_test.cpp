// The generator's timestamp and clock-sequence rules, each on a generator of
// the test's own whose clock can stand still, move slowly or go back, and
// whose keys can be paused at the points where threads race.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "identity/Generator.h"
#include "identity/RunState.h"
#include "testing/FakeGeneratorEnvironment.h"

#if defined(__linux__)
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

using quarn_test::FakeEnvironment;
using quarn_test::FakeWorld;
using quarn_test::FieldsOf;
using quarn_test::KeyFields;
using quarn_test::PausePoint;
using quarn_test::TestGenerator;
using Quarn::internal::Step;

struct Key {
  unsigned char bytes[16] = {};
  bool operator<(const Key& other) const { return std::memcmp(bytes, other.bytes, 16) < 0; }
  bool operator==(const Key& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
};

// Up to `count` keys of one run at `out`; returns how many.
std::size_t Fill(TestGenerator& generator, Key* out, std::size_t count) {
  const Quarn::internal::KeyRun run = generator.Reserve(count);
  for (std::size_t i = 0; i < run.count; ++i) Quarn::internal::ComposeKey(run, run.first + i, out[i].bytes);
  return run.count;
}

// `count` keys as batches give them, run after run.
std::vector<KeyFields> Batch(TestGenerator& generator, std::size_t count) {
  std::vector<Key> keys(count);
  for (std::size_t at = 0; at < count;) at += Fill(generator, keys.data() + at, count - at);
  std::vector<KeyFields> fields;
  for (const Key& key : keys) fields.push_back(FieldsOf(key.bytes));
  return fields;
}

// Each test starts with a fresh generator on a clock of its own.
class GeneratorClock : public testing::Test {
 protected:
  KeyFields Generate() { return quarn_test::Generate(*generator); }
  // A fresh generator on the same world, as a new process would start.
  void Restart() { generator = std::make_unique<TestGenerator>(FakeEnvironment{&world}); }

  FakeWorld world;
  std::unique_ptr<TestGenerator> generator = std::make_unique<TestGenerator>(FakeEnvironment{&world});
};

// A key made on a thread of its own that pauses at `point` until Finish
// lets it go on. Meanwhile every key that is about to take the lock counts
// in `lockEntries`.
class PausedKey {
 public:
  using Make = KeyFields (*)(TestGenerator&);
  PausedKey(FakeWorld& world, PausePoint point, TestGenerator& generator, Make make = quarn_test::Generate)
      : world_(world) {
    at = point;
    pausing = 1;
    release = false;
    world.pause = [](PausePoint reached) {
      if (reached == PausePoint::kEnteringLock) ++lockEntries;
      int expected = 1;
      if (reached == at && pausing.compare_exchange_strong(expected, 2)) {
        while (!release) std::this_thread::yield();
      }
    };
    thread_ = std::thread([this, &generator, make] { fields_ = make(generator); });
    while (pausing != 2) std::this_thread::yield();
  }
  ~PausedKey() { Finish(); }
  // Lets the key go on and returns it.
  KeyFields Finish() {
    release = true;
    if (thread_.joinable()) thread_.join();
    world_.pause = nullptr;
    return fields_;
  }

  static inline std::atomic<int> lockEntries{0};

 private:
  static inline PausePoint at = PausePoint::kBeforeSwap;
  static inline std::atomic<int> pausing{0};  // 1: the next key at `at` pauses; 2: paused
  static inline std::atomic<bool> release{false};
  FakeWorld& world_;
  KeyFields fields_{0, 0, {}};
  std::thread thread_;
};

// What a reading allows after a run state: every boundary of each step.
TEST(RunState, AReadingAllowsOneStep) {
  using Quarn::internal::kRebaseAt;
  using Quarn::internal::Pack;
  using Quarn::internal::TagBits;
  constexpr std::uint64_t base = 1000000;
  const std::uint64_t tag = TagBits(6);
  struct Case {
    const char* what;
    std::uint64_t reading;
    std::uint64_t word;
    bool overtaken;
    Step step;
  };
  // A run whose last timestamp lies 500 above the base, 40 above its start.
  const std::uint64_t run = Pack(tag, 500, 40);
  // A saturated lead, and one just below saturation but above kRunAhead.
  const std::uint64_t saturated = Pack(tag, 5000, 2047);
  const std::uint64_t long_ = Pack(tag, 5000, 1500);
  const Case cases[] = {
      {"below the base", base - 1, run, false, Step::kSetBack},
      {"at the base, below the run's start", base, run, false, Step::kSetBack},
      {"one below the run's start", base + 459, run, false, Step::kSetBack},
      {"one below the run's start, overtaken", base + 459, run, true, Step::kTake},
      {"at the run's start", base + 460, run, false, Step::kTake},
      {"at the last timestamp", base + 500, run, false, Step::kTake},
      {"one past the last timestamp", base + 501, run, false, Step::kNewRun},
      {"just below a new base", base + kRebaseAt - 1, run, false, Step::kNewRun},
      {"at a new base", base + kRebaseAt, run, false, Step::kRebase},
      {"saturated lead, 1023 below the last", base + 5000 - 1023, saturated, false, Step::kTake},
      {"saturated lead, 1024 below the last", base + 5000 - 1024, saturated, false, Step::kWait},
      {"saturated lead, 1025 below the last", base + 5000 - 1025, saturated, false, Step::kSetBack},
      {"long lead, 1024 below the last", base + 5000 - 1024, long_, false, Step::kWait},
      {"long lead, 1025 below the last", base + 5000 - 1025, long_, false, Step::kSetBack},
      {"long lead, 1025 below the last, overtaken", base + 5000 - 1025, long_, true, Step::kSetBack},
      {"a fresh era at its base", base, Pack(tag, 0, 0), false, Step::kTake},
      {"a fresh era, overtaken, below its base", base - 1, Pack(tag, 5, 5), true, Step::kSetBack},
      {"a run past a new base's point, read just below it", base + kRebaseAt - 1,
       Pack(tag, kRebaseAt + 2000, 0), false, Step::kSetBack},
      {"a run past a new base's point, read at its start", base + kRebaseAt - 3,
       Pack(tag, kRebaseAt + 5, 10), false, Step::kTake},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.step, Quarn::internal::Allowed(c.reading, base, c.word, c.overtaken)) << c.what;
  }
}

// The run state after what a step allows: the offset and lead move by the
// keys taken, the lead saturates instead of spilling into the tag, and a run
// never reaches more than kRunAhead past the reading.
TEST(RunState, AStepMovesTheRunStateByTheKeysItTakes) {
  using Quarn::internal::FirstOf;
  using Quarn::internal::Next;
  using Quarn::internal::Pack;
  constexpr std::uint64_t base = 1000000;
  const std::uint64_t tag = Quarn::internal::TagBits(10);
  struct Case {
    const char* what;
    Step step;
    std::uint64_t reading;
    std::uint64_t word;
    std::size_t wanted;
    std::uint64_t next;
    std::uint64_t first;
  };
  const Case cases[] = {
      {"the next timestamp", Step::kTake, base + 480, Pack(tag, 500, 40), 1, Pack(tag, 501, 41), base + 501},
      {"a batch up to kRunAhead past the reading", Step::kTake, base + 480, Pack(tag, 500, 40), 5000,
       Pack(tag, 1504, 1044), base + 501},
      {"a saturated lead stays", Step::kTake, base + 5000, Pack(tag, 5000, 2047), 1, Pack(tag, 5001, 2047),
       base + 5001},
      {"a new run of one", Step::kNewRun, base + 700, Pack(tag, 500, 40), 1, Pack(tag, 700, 0), base + 700},
      {"a new run of a batch", Step::kNewRun, base + 700, Pack(tag, 500, 40), 2000, Pack(tag, 1724, 1024),
       base + 700},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.next, Next(c.step, c.reading, base, c.word, c.wanted)) << c.what;
    EXPECT_EQ(c.first, FirstOf(c.step, c.reading, base, c.word)) << c.what;
  }
}

TEST_F(GeneratorClock, OneClockValueServes1025KeysThenWaits) {
  const KeyFields first = Generate();
  EXPECT_EQ(world.now.load(), first.timestamp);
  for (std::uint64_t i = 1; i <= 1024; ++i) {
    const KeyFields f = Generate();
    ASSERT_EQ(first.timestamp + i, f.timestamp);
    ASSERT_EQ(first.sequence, f.sequence);
  }
  // The 1026th key must wait until the clock shows a new value.
  world.readings = 0;
  world.holdFor = 500;
  const KeyFields waited = Generate();
  EXPECT_GT(world.readings.load(), 500u) << "the key did not wait for the clock";
  EXPECT_EQ(first.timestamp + 1025, waited.timestamp);
  EXPECT_EQ(first.sequence, waited.sequence);
}

TEST_F(GeneratorClock, TimestampsRiseStrictlyOnASlowClock) {
  // A clock that moves once every three readings: the previous key's count
  // would otherwise run into the next reading and repeat timestamps.
  world.step = 3;
  std::set<std::uint64_t> seen;
  std::uint64_t previous = 0;
  unsigned sequence = Generate().sequence;
  for (int i = 0; i < 100000; ++i) {
    const KeyFields f = Generate();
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
  const KeyFields first = Generate();
  for (int i = 1; i < 1024; ++i) Generate();
  world.readings = 0;
  world.step = 1;
  for (std::uint64_t i = 1024; i < 6000; ++i) {
    const KeyFields f = Generate();
    ASSERT_EQ(first.timestamp + i, f.timestamp) << "key " << i;
    ASSERT_EQ(first.sequence, f.sequence) << "key " << i;
  }
}

TEST_F(GeneratorClock, ClockSetBackBumpsTheSequence) {
  const KeyFields before = Generate();
  Generate();
  world.now = world.now - 10000000;  // one second back
  const KeyFields after = Generate();
  EXPECT_EQ(world.now.load(), after.timestamp);
  EXPECT_EQ((before.sequence + 1) & 0x3fff, after.sequence);
  const KeyFields next = Generate();
  EXPECT_EQ(after.sequence, next.sequence);
  EXPECT_EQ(after.timestamp + 1, next.timestamp);
}

TEST_F(GeneratorClock, SmallSetBackWithinARunBumpsTheSequenceWithoutWaiting) {
  // 1025 keys at T and one each at T+1 and T+2 carry the count to T+1026;
  // a reading of T+1 then lies more than 1024 below it although it is not
  // below the run's start: a clock set back, not a clock to wait for.
  const std::uint64_t t = world.now;
  const KeyFields first = Generate();
  for (int i = 0; i < 1024; ++i) Generate();
  world.now = t + 1;
  Generate();
  world.now = t + 2;
  EXPECT_EQ(t + 1026, Generate().timestamp);
  world.now = t + 1;
  world.readings = 0;
  const KeyFields after = Generate();
  EXPECT_LE(world.readings.load(), 2u) << "the key waited for the clock";
  EXPECT_EQ((t + 1), after.timestamp);
  EXPECT_EQ((first.sequence + 1) & 0x3fff, after.sequence);
}

TEST_F(GeneratorClock, SequenceWrapsFrom65535ToZero) {
  const std::string node("\x11\x22\x33\x44\x55\x66", 6);
  world.SetNode(node);
  // A state record behind the clock with sequence 65535: the first key keeps it.
  world.SetState(1, node, 0xffff);
  Restart();
  EXPECT_EQ(0x3fffu, Generate().sequence);
  world.now = world.now - 1000;
  EXPECT_EQ(0u, Generate().sequence);
}

TEST_F(GeneratorClock, ClockSetBackDuringTheWaitEndsItAtOnce) {
  const KeyFields first = Generate();
  for (int i = 0; i < 1024; ++i) Generate();
  // The 1026th key waits for the clock; after 500 readings the clock steps
  // one second back. (`holdFor` only ends a wait that missed the step.)
  world.readings = 0;
  world.setBackTo = world.now - 10000000;
  world.setBackAfter = 500;
  world.holdFor = 5000000;
  const KeyFields waited = Generate();
  EXPECT_LT(world.readings.load(), 510u) << "the key kept waiting after the clock went back";
  EXPECT_EQ(world.setBackTo.load(), waited.timestamp);
  EXPECT_EQ((first.sequence + 1) & 0x3fff, waited.sequence);
}

// A batch takes what single keys would: at a clock standing still, 1025
// keys from one reading, rising by one, one sequence; the next key waits.
TEST_F(GeneratorClock, BatchTakesARunFromOneReading) {
  const std::vector<KeyFields> batch = Batch(*generator, 1025);
  EXPECT_LE(world.readings.load(), 2u) << "the batch read the clock per key";
  const KeyFields first = batch[0];
  EXPECT_EQ(world.now.load(), first.timestamp);
  for (std::size_t i = 1; i < batch.size(); ++i) {
    ASSERT_EQ(first.timestamp + i, batch[i].timestamp);
    ASSERT_EQ(first.sequence, batch[i].sequence);
  }
  world.readings = 0;
  world.holdFor = 300;
  const KeyFields next = Generate();
  EXPECT_GT(world.readings.load(), 300u) << "the key after the batch did not wait";
  EXPECT_EQ(first.timestamp + 1025, next.timestamp);
}

// Eight threads (half of them in batches) while the clock steps back again
// and again onto values it showed before: a key that paired a timestamp of
// one run with the clock sequence of another would repeat a key.
TEST_F(GeneratorClock, ThreadsAcrossClockSetBacksShareNoKey) {
  world.step = 4;  // the clock moves one unit every four world.readings (of all threads)
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kEach = 100000;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> keysMade{0}, finished{0};
  std::vector<std::vector<Key>> made(kThreads);
  std::vector<std::thread> threads;
  TestGenerator& g = *generator;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&g, &made, &stop, &keysMade, &finished, t] {
      std::vector<Key>& mine = made[t];
      mine.resize(kEach);
      std::size_t at = 0;
      for (; at < kEach && !stop; ++at) {
        if (t % 2 == 0) {
          g.Generate(mine[at].bytes);
          ++keysMade;
        } else {
          const std::size_t size = std::min<std::size_t>(1 + at % 700, kEach - at);
          const std::size_t got = Fill(g, mine.data() + at, size);
          keysMade += got;
          at += got - 1;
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
    world.now -= 3000;
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  std::vector<Key> all;
  std::set<unsigned> sequences;
  for (const auto& keys : made) {
    for (const Key& key : keys) {
      ASSERT_EQ(0x10, key.bytes[7] & 0xf0);
      ASSERT_EQ(0x80, key.bytes[8] & 0xc0);
      sequences.insert(FieldsOf(key.bytes).sequence);
      all.push_back(key);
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
  world.step = 2;
  constexpr std::size_t kThreads = 8;
  constexpr unsigned kSetBacks = 2000;
  const unsigned first = Generate().sequence;
  std::atomic<bool> stop{false};
  std::atomic<std::size_t> keysMade{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, &stop, &keysMade, t] {
      Key batch[16];
      while (!stop) {
        if (t % 2 == 0) {
          Generate();
          ++keysMade;
        } else {
          keysMade += Fill(*generator, batch, 1 + t);
        }
      }
    });
  }
  for (unsigned back = 0; back < kSetBacks; ++back) {
    // More keys than threads since the last step: at least one key read
    // the clock after it.
    const std::size_t target = keysMade + 4 * kThreads;
    while (keysMade < target) std::this_thread::yield();
    world.now -= 5000;
  }
  const std::size_t target = keysMade + 4 * kThreads;
  while (keysMade < target) std::this_thread::yield();
  stop = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ((first + kSetBacks) & 0x3fff, Generate().sequence) << "set-backs: " << kSetBacks;
}

// A key that read the era, then waited while another thread set the clock
// back, takes the new era's clock sequence: a timestamp is never paired with
// the sequence of another era. (Without the era checks the paused key keeps
// the old sequence, with a timestamp of the new era's run.)
TEST_F(GeneratorClock, ThreadPausedAcrossASetBackTakesTheNewEra) {
  const unsigned before = Generate().sequence;
  for (int i = 0; i < 100; ++i) Generate();
  PausedKey slow(world, PausePoint::kBeforeSwap, *generator);
  world.now -= 10000000;  // one second back, seen by the next key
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
    Restart();
    const KeyFields first = Generate();
    world.now += 10;  // the next key starts a new run
    PausedKey slow(world, PausePoint::kBeforeSwap, *generator);
    world.now += c.ahead;
    const KeyFields later = Generate();  // a run from a reading above the paused key's
    const std::uint64_t before = world.readings;
    const KeyFields paused = slow.Finish();
    EXPECT_EQ(c.rereadings, world.readings - before);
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
    KeyFields (*make)(TestGenerator&);
  };
  const Case cases[] = {
      {"Generate", quarn_test::Generate},
      {"Reserve", [](TestGenerator& g) { return Batch(g, 1)[0]; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    Generate();
    world.now -= 10000;  // a set-back: the era's run state is its first run's
    Generate();
    PausedKey slow(world, PausePoint::kBeforeSwap, *generator, c.make);
    KeyFields last{0, 0, {}};
    for (int back = 0; back < 512; ++back) {
      world.now -= 10000;
      last = Generate();
    }
    const KeyFields paused = slow.Finish();
    EXPECT_EQ(last.sequence, paused.sequence) << "the paused key kept the old era's clock sequence";
    EXPECT_GT(paused.timestamp, last.timestamp);
  }
}

// A clock moved 30 days on: the era takes a new base, the clock sequence
// stays, and timestamps go on rising from the new reading.
TEST_F(GeneratorClock, ClockFarAheadKeepsTheSequenceAndRises) {
  const KeyFields first = Generate();
  const std::uint64_t jump = 30ull * 24 * 3600 * 10000000;
  world.now += jump;
  const KeyFields later = Generate();
  EXPECT_EQ(first.sequence, later.sequence);
  EXPECT_EQ(world.now.load(), later.timestamp);
  // Steady keys across the point where the old base could no longer hold
  // the offset, with a clock that moves every 3 readings.
  world.step = 3;
  std::uint64_t previous = later.timestamp;
  for (int i = 0; i < 20000; ++i) {
    const KeyFields f = Generate();
    ASSERT_GT(f.timestamp, previous);
    ASSERT_EQ(first.sequence, f.sequence);
    previous = f.timestamp;
  }
}


// A key of the old era that swaps while the locked path moves the era to a
// new base must be counted by the new era, or dropped. The run has raced
// ahead of the clock across the point of a new base: a reading at that
// point takes the locked path, while a reading just below it still allows
// the old era's next timestamp. Another thread with that reading comes in
// while the locked path is paused after its look at the run state; the new
// era must never hand out that thread's timestamp again.
TEST_F(GeneratorClock, KeyRacingANewBaseIsNeverHandedOutAgain) {
  using Quarn::internal::kRebaseAt;
  const std::uint64_t t = world.now;
  const KeyFields first = Generate();  // the era's base: t
  world.now = t + kRebaseAt - 30;
  std::set<std::uint64_t> timestamps{first.timestamp};
  for (int i = 0; i < 41; ++i) timestamps.insert(Generate().timestamp);  // the run ends at kRebaseAt + 10
  world.now = t + kRebaseAt + 1;
  PausedKey rebasing(world, PausePoint::kNewBase, *generator);
  world.now = t + kRebaseAt - 1;
  const int entries = PausedKey::lockEntries;
  std::atomic<bool> done{false};
  KeyFields racing{0, 0, {}};
  std::thread other([this, &racing, &done] {
    racing = Generate();
    done = true;
  });
  // The racing key either completes or waits for the lock.
  while (!done && PausedKey::lockEntries == entries) std::this_thread::yield();
  const KeyFields rebased = rebasing.Finish();
  other.join();
  EXPECT_TRUE(timestamps.insert(rebased.timestamp).second);
  EXPECT_TRUE(timestamps.insert(racing.timestamp).second);
  for (int i = 0; i < 20; ++i) {
    const KeyFields f = Generate();
    ASSERT_EQ(first.sequence, f.sequence);
    ASSERT_TRUE(timestamps.insert(f.timestamp).second) << "a timestamp of one sequence twice: " << f.timestamp;
  }
  EXPECT_EQ(first.sequence, rebased.sequence);
  EXPECT_EQ(first.sequence, racing.sequence);
}

// A lock-free key that read the era (its base and sequence) before a
// set-back, and the run state after it, must not swap its old-base offset
// into the new era: the next keys would then see a second set-back. After
// one set-back the sequence has moved on exactly once, for the paused key
// and all later ones, and timestamps rise from the new era's first.
TEST_F(GeneratorClock, KeyPausedBeforeTheRunStateAcrossASetBackLeavesTheNewEraWhole) {
  const KeyFields before = Generate();
  for (int i = 0; i < 100; ++i) {
    world.now += 1;
    Generate();
  }
  PausedKey slow(world, PausePoint::kEraRead, *generator);
  world.now -= 10000000;  // one second back
  const KeyFields after = Generate();
  const KeyFields paused = slow.Finish();
  EXPECT_EQ((before.sequence + 1) & 0x3fff, after.sequence);
  EXPECT_EQ(after.sequence, paused.sequence);
  EXPECT_EQ(after.timestamp + 1, paused.timestamp);
  std::uint64_t previous = paused.timestamp;
  for (int i = 0; i < 100; ++i) {
    const KeyFields f = Generate();
    ASSERT_EQ(after.sequence, f.sequence) << "a second set-back";
    ASSERT_EQ(previous + 1, f.timestamp);
    previous = f.timestamp;
  }
}

TEST(GeneratorRandom, CallersRandSequenceIsLeftAlone) {
  // The first key of a process (and of a child) draws a random clock
  // sequence; the sequence that callers' rand() gives after their own srand
  // must not change.
  std::srand(42);
  const int first = std::rand();
  const int second = std::rand();
  std::srand(42);
  Quarn::Identity();
  Quarn::Identity();
  EXPECT_EQ(first, std::rand());
  EXPECT_EQ(second, std::rand());
}

#if defined(__linux__)
// A thread of real-time priority that waits for the generator never keeps
// the holder of what it waits for from running. Both threads share one
// processor: A makes keys back to back, B (SCHED_FIFO) sleeps 200 us and
// makes a key, 300 times; the clock goes back every 64 readings, so A often
// holds the lock when B comes. B must finish within 10 seconds. Runs in a
// child process, so that a thread that spins for good ends with it.
TEST_F(GeneratorClock, RealTimeThreadNeverStarvesTheHolder) {
  constexpr int kSkipped = 77, kHung = 78;
  world.setBackEvery = 64;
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
    std::thread a([this, &done] {
      while (!done) Generate();
    });
    int outcome = 0;
    std::thread b([this, &done, &outcome] {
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

// Without the system's random source the process's generator still seeds
// its clock sequence (another source, else the clock) and names its node: in
// two processes refused getrandom, every key is
// well formed, one node with bit 0x80 set serves each process, and no key is
// shared.
TEST(GeneratorRandom, NoSystemRandomSourceStillGivesDistinctKeys) {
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
      for (auto& key : keys) Quarn::internal::GenerateKey(key);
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
