// The generator's rules where threads race: many threads across clock
// set-backs, and single keys paused at the points where threads meet (before
// the swap, after reading the era, inside the locked path's new base) while
// other keys go on; and a real-time thread beside the lock's holder.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "identity/RunState.h"
#include "testing/FakeGeneratorEnvironment.h"
#include "testing/Fields.h"
#include "testing/GeneratorClock.h"

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

using quarn_test::Batch;
using quarn_test::FakeWorld;
using quarn_test::FieldsOf;
using quarn_test::Fill;
using quarn_test::GeneratorClock;
using quarn_test::KeyFields;
using quarn_test::PausePoint;
using quarn_test::TestGenerator;
using Key = quarn_test::KeyBytes;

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

#endif  // defined(__linux__)

}  // namespace
