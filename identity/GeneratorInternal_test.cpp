// The generator's timestamp and clock-sequence rules, driven by a substitute
// clock so that the clock can stand still, move slowly or go back.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "identity/Generator.h"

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

std::uint64_t FakeClock() {
  const std::uint64_t n = ++readings;
  if (holdFor != 0 && n > holdFor) return now + 1;
  if (step != 0) return now + n / step;
  return now;
}

struct Fields {
  std::uint64_t timestamp;
  unsigned sequence;
};

Fields Generate() {
  unsigned char key[16];
  GenerateKey(key);
  Fields f{0, 0};
  for (int i = 3; i >= 0; --i) f.timestamp = (f.timestamp << 8) | key[i];
  f.timestamp |= std::uint64_t{key[4]} << 32 | std::uint64_t{key[5]} << 40;
  f.timestamp |= std::uint64_t{key[6]} << 48 | std::uint64_t{key[7] & 0x0fu} << 56;
  f.sequence = (unsigned{key[8]} & 0x3fu) << 8 | key[9];
  return f;
}

// Each test starts a fresh generator in an empty directory of its own.
class GeneratorClock : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quarn-clock-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    oldCwd_ = cwd;
    ASSERT_EQ(0, chdir(dir_.c_str()));
    now = 130000000000000000ull;  // some moment in 2012, in units since 1601
    step = 0;
    readings = 0;
    holdFor = 0;
    Quarn::internal::SetClockForTesting(FakeClock);
    Quarn::internal::ResetGeneratorForTesting();
  }
  void TearDown() override {
    Quarn::internal::SetClockForTesting(nullptr);
    Quarn::internal::ResetGeneratorForTesting();
    if (!oldCwd_.empty()) chdir(oldCwd_.c_str());
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::uint64_t Timestamp(std::uint64_t clock) { return clock + kGregorianTo1601; }

  std::string dir_;
  std::string oldCwd_;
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

}  // namespace
