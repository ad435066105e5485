// Random and time-ordered keys of instances of the test's own, through the
// clock and random source seams: a clock the test holds, sets back, clamps
// or steps under many threads, and random sources that fail or give all
// ones.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "identity/IdentityKinds.h"
#include "identity/Random.h"
#include "platform/Epochs.h"
#include "testing/Fields.h"
#include "testing/Keys.h"

namespace {

using Quarn::Identity;
using Quarn::RfcOrder;
using quarn_test::Milliseconds;
using quarn_test::NowMilliseconds;
using quarn_test::Rfc;

// The 16-bit counter after the milliseconds: rand_a, then the four bits
// after the variant.
unsigned Counter(const Identity& id) {
  unsigned char bytes[16];
  id.rfcBytes(bytes);
  return ((bytes[6] & 0x0fu) << 12) | (unsigned{bytes[7]} << 4) | ((bytes[8] >> 2) & 0x0fu);
}

// Time-ordered keys of an instance of their own, with a clock the test
// holds and a random source it chooses.
struct HeldClock {
  std::uint64_t* now;
  bool (*random)(void*, std::size_t);
  std::uint64_t Clock() const { return *now; }
  bool Random(void* out, std::size_t size) const { return random(out, size); }
  void Pause() const {}
};

bool SystemRandom(void* out, std::size_t size) { return Quarn::internal::RandomBytes(out, size); }

// 100-ns units since 1601 of a Unix time in milliseconds.
std::uint64_t At(std::uint64_t ms) {
  using Quarn::internal::KeyClock;
  return KeyClock::ToFileTime(KeyClock::FromUnixMilliseconds(ms));
}

TEST(TimeOrderedClock, RisesWhileTheClockIsHeldAndSetBack) {
  const std::uint64_t ms = NowMilliseconds();
  std::uint64_t now = At(ms) + 1234;
  Quarn::internal::TimeOrderedKeys<HeldClock> keys(HeldClock{&now, SystemRandom});
  Identity last = keys.Next();
  EXPECT_EQ(Milliseconds(last), ms);
  EXPECT_EQ(Counter(last), 0u);  // the counter restarts with the millisecond
  auto makeAndCheck = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const Identity id = keys.Next();
      ASSERT_TRUE(RfcOrder()(last, id)) << Rfc(last) << " then " << Rfc(id);
      last = id;
    }
  };
  makeAndCheck(1000);  // held
  EXPECT_EQ(Milliseconds(last), ms);
  EXPECT_EQ(Counter(last), 1000u);

  now = At(ms - 3600000);  // an hour back: the last time is held
  makeAndCheck(1000);
  EXPECT_EQ(Milliseconds(last), ms);
  EXPECT_EQ(Counter(last), 2000u);

  // The counter's 16 bits overflow into the milliseconds, which run ahead.
  makeAndCheck(65536);
  EXPECT_EQ(Milliseconds(last), ms + 1);
  EXPECT_EQ(Counter(last), 2000u);

  now = At(ms + 5);  // forward: a new millisecond, the counter at zero
  makeAndCheck(1);
  EXPECT_EQ(Milliseconds(last), ms + 5);
  EXPECT_EQ(Counter(last), 0u);
}

TEST(TimeOrderedClock, ClampsTimesOutsideTheFieldAndStillRises) {
  std::uint64_t now = At(NowMilliseconds());
  Quarn::internal::TimeOrderedKeys<HeldClock> keys(HeldClock{&now, SystemRandom});
  const Identity recent = keys.Next();
  now = 0;  // 1601, before the Unix epoch: the last key's time is held
  const Identity early = keys.Next();
  EXPECT_EQ(Milliseconds(early), Milliseconds(recent));
  EXPECT_TRUE(RfcOrder()(recent, early));
  now = ~std::uint64_t{0};  // past the 48-bit field
  const Identity late = keys.Next();
  EXPECT_EQ(Milliseconds(late), (std::uint64_t{1} << 48) - 1);
  EXPECT_EQ(Counter(late), 0u);
  EXPECT_TRUE(RfcOrder()(early, late));
}

// The field's last millisecond: the value saturates at its greatest (the
// counter at 65535) and stays there, on one thread and on several, and a
// clock set back afterwards does not bring it down: no key's time and
// counter ever lie below those of a key made before it (keys that share
// the greatest differ only in their random bits).
TEST(TimeOrderedThreads, SaturateAtTheFieldsLastMillisecond) {
  constexpr std::uint64_t kLast = (std::uint64_t{1} << 48) - 1;
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    std::uint64_t now = ~std::uint64_t{0};  // the year 30828, past the field
    Quarn::internal::TimeOrderedKeys<HeldClock> keys(HeldClock{&now, SystemRandom});
    const Identity first = keys.Next();
    EXPECT_EQ(kLast, Milliseconds(first));
    EXPECT_EQ(0u, Counter(first));
    std::vector<std::vector<Identity>> made(static_cast<std::size_t>(threads));
    std::vector<std::thread> running;
    for (auto& mine : made) {
      running.emplace_back([&keys, &mine] {
        for (int i = 0; i < 70000; ++i) mine.push_back(keys.Next());
      });
    }
    for (std::thread& thread : running) thread.join();
    now = At(NowMilliseconds());  // set back by eight millennia
    made[0].push_back(keys.Next());
    for (const auto& mine : made) {
      unsigned last = Counter(first);
      for (const Identity& id : mine) {
        ASSERT_EQ(kLast, Milliseconds(id)) << Rfc(id);
        ASSERT_GE(Counter(id), last) << Rfc(id);
        last = Counter(id);
      }
    }
    EXPECT_EQ(0xffffu, Counter(made[0].back()));
  }
}

// Many threads, a clock that moves one millisecond every few readings, and
// a pause between a key's step of the value and its raise to the new
// millisecond, so that raises meet steps of other threads: no time and
// counter is handed out twice, and each thread's keys rise. The random bits
// are zero, so a key is its time and counter.
struct SteppingClock {
  std::atomic<std::uint64_t>* readings;
  std::uint64_t start;
  std::uint64_t Clock() const { return At(start + readings->fetch_add(1) / 3); }
  bool Random(void* out, std::size_t size) const {
    std::memset(out, 0, size);
    return true;
  }
  void Pause() const { std::this_thread::yield(); }
};

TEST(TimeOrderedThreads, RaisesToANewMillisecondNeverHandOutAValueTwice) {
  constexpr std::size_t kThreads = 8, kEach = 20000;
  std::atomic<std::uint64_t> readings{0};
  Quarn::internal::TimeOrderedKeys<SteppingClock> keys(SteppingClock{&readings, NowMilliseconds()});
  std::vector<std::vector<Identity>> made(kThreads);
  std::vector<std::thread> threads;
  for (auto& mine : made) {
    threads.emplace_back([&keys, &mine] {
      mine.reserve(kEach);
      for (std::size_t i = 0; i < kEach; ++i) mine.push_back(keys.Next());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<Identity> all;
  std::size_t raised = 0;  // keys that began a millisecond
  for (const auto& mine : made) {
    for (std::size_t i = 0; i < mine.size(); ++i) {
      if (i > 0) {
        ASSERT_TRUE(RfcOrder()(mine[i - 1], mine[i])) << Rfc(mine[i - 1]) << " then " << Rfc(mine[i]);
      }
      all.insert(mine[i]);
      raised += Counter(mine[i]) == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(kThreads * kEach, all.size()) << "a time and counter handed out twice";
  EXPECT_GT(raised, kThreads * kEach / 100) << "too few new milliseconds to tell";
}

// Random sources the test knows: a failing one, and one of all ones.
bool Fails(void* out, std::size_t size) {
  std::memset(out, 0x5a, size);  // written, but the draw failed
  return false;
}
bool Ones(void* out, std::size_t size) {
  std::memset(out, 0xff, size);
  return true;
}

TEST(RandomSource, RandomThrowsWhenTheSourceFailsAndTakesEveryBitOtherwise) {
  EXPECT_THROW(Quarn::internal::MakeRandomKey(Fails), std::system_error);
  // All bits set, but for the version and variant.
  EXPECT_EQ(Rfc(Quarn::internal::MakeRandomKey(Ones)), "ffffffff-ffff-4fff-bfff-ffffffffffff");
}

TEST(RandomSource, TimeOrderedStillRisesWhenTheSourceFails) {
  std::uint64_t now = At(NowMilliseconds());
  Quarn::internal::TimeOrderedKeys<HeldClock> keys(HeldClock{&now, Fails});
  Identity last = keys.Next();
  std::set<std::string> randomParts;
  for (int i = 0; i < 1000; ++i) {
    const Identity id = keys.Next();
    ASSERT_EQ(id.version(), 7);
    ASSERT_EQ(id.variant(), 2);
    ASSERT_TRUE(RfcOrder()(last, id));
    randomParts.insert(Rfc(id).substr(24));  // the last six bytes
    last = id;
  }
  // Not the failed source's bytes: a different mix for each key.
  EXPECT_EQ(randomParts.size(), 1000u);
  EXPECT_EQ(randomParts.count("5a5a5a5a5a5a"), 0u);
}

}  // namespace
