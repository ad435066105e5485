// Random and time-ordered keys under load: eight threads drawing a million
// keys each. All are distinct; each thread's time-ordered keys rise strictly
// in RfcOrder, and every one of them lies between a key made before the
// threads started and one made after they ended.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

namespace {

using Quarn::Identity;
using Quarn::RfcOrder;

constexpr std::size_t kThreads = 8;
constexpr std::size_t kEach = 1000000;

// Makes kEach keys with `make` on each of kThreads threads. Returns them all,
// sorted in RfcOrder; `falls` counts keys not greater than their thread's
// previous one in RfcOrder.
template <class Make>
std::vector<Identity> MakeOnThreads(Make make, std::size_t& falls) {
  std::vector<std::vector<Identity>> made(kThreads);
  std::vector<std::size_t> fallsOf(kThreads, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, &fallsOf, &make, t] {
      std::vector<Identity>& mine = made[t];
      mine.reserve(kEach);
      for (std::size_t i = 0; i < kEach; ++i) {
        mine.push_back(make());
        if (i > 0 && !RfcOrder()(mine[i - 1], mine[i])) ++fallsOf[t];
      }
      std::sort(mine.begin(), mine.end(), RfcOrder());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<Identity> all;
  all.reserve(kThreads * kEach);
  falls = 0;
  for (std::size_t t = 0; t < kThreads; ++t) {
    const std::size_t middle = all.size();
    all.insert(all.end(), made[t].begin(), made[t].end());
    std::vector<Identity>().swap(made[t]);
    std::inplace_merge(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(middle), all.end(),
                       RfcOrder());
    falls += fallsOf[t];
  }
  return all;
}

TEST(IdentityKindsThreads, EightThreadsOfAMillionRandomKeysShareNoKey) {
  std::size_t falls = 0;
  const std::vector<Identity> all = MakeOnThreads([] { return Identity::random(); }, falls);
  ASSERT_EQ(all.size(), kThreads * kEach);
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(IdentityKindsThreads, EightThreadsOfAMillionTimeOrderedKeysRiseAndShareNoKey) {
  const Identity first = Identity::timeOrdered();
  std::size_t falls = 0;
  const std::vector<Identity> all = MakeOnThreads([] { return Identity::timeOrdered(); }, falls);
  const Identity last = Identity::timeOrdered();
  ASSERT_EQ(all.size(), kThreads * kEach);
  EXPECT_EQ(falls, 0u);
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_TRUE(RfcOrder()(first, all.front()));
  EXPECT_TRUE(RfcOrder()(all.back(), last));
}

}  // namespace
