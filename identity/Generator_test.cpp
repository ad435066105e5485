// Fresh identities made in this process: their layout and their rising
// timestamps, one key at a time, in batches and as version 6 keys, and no key
// or timestamp twice across threads. (GeneratorFiles_test.cpp,
// GeneratorProcesses_test.cpp and GeneratorFork_test.cpp watch the generator
// in processes of its own.)

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace
