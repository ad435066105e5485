// The generator's timestamp and clock-sequence rules on one thread, each on
// a generator of the test's own whose clock can stand still, move slowly, go
// back or jump far ahead.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "testing/Fields.h"
#include "testing/GeneratorClock.h"

namespace {

using quarn_test::Batch;
using quarn_test::GeneratorClock;
using quarn_test::KeyFields;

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

}  // namespace
