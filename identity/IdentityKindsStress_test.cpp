// Random and time-ordered keys under load: eight threads drawing a million
// keys each. All are distinct. Time-ordered keys rise strictly in RfcOrder
// within each thread and across threads: a key is never below one that
// another thread made and published before it began, and every key lies
// between one made before the threads started and one made after they
// ended.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

using Quarn::Identity;
using Quarn::RfcOrder;

constexpr std::size_t kThreads = 8;
constexpr std::size_t kEach = 1000000;

// The first eight standard bytes of a key, most significant first.
std::uint64_t HighWord(const Identity& id) {
  unsigned char bytes[16];
  id.rfcBytes(bytes);
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word = (word << 8) | bytes[i];
  return word;
}

// Makes kEach keys with `make` on each of kThreads threads. Returns them all,
// sorted in RfcOrder. `falls` counts keys not greater than their thread's
// previous one in RfcOrder; `behind` counts keys whose first eight bytes lie
// below the greatest ones published (after their key was made) when the key
// began.
template <class Make>
std::vector<Identity> MakeOnThreads(Make make, std::size_t& falls, std::size_t& behind) {
  std::vector<std::vector<Identity>> made(kThreads);
  std::vector<std::size_t> fallsOf(kThreads, 0), behindOf(kThreads, 0);
  std::atomic<std::uint64_t> published{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<Identity>& mine = made[t];
      mine.reserve(kEach);
      for (std::size_t i = 0; i < kEach; ++i) {
        const std::uint64_t seen = published.load(std::memory_order_acquire);
        mine.push_back(make());
        const std::uint64_t high = HighWord(mine[i]);
        if (high < seen) ++behindOf[t];
        std::uint64_t greatest = published.load(std::memory_order_relaxed);
        while (greatest < high &&
               !published.compare_exchange_weak(greatest, high, std::memory_order_release,
                                                std::memory_order_relaxed)) {
        }
        if (i > 0 && !RfcOrder()(mine[i - 1], mine[i])) ++fallsOf[t];
      }
      std::sort(mine.begin(), mine.end(), RfcOrder());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<Identity> all;
  all.reserve(kThreads * kEach);
  falls = behind = 0;
  for (std::size_t t = 0; t < kThreads; ++t) {
    const std::size_t middle = all.size();
    all.insert(all.end(), made[t].begin(), made[t].end());
    std::vector<Identity>().swap(made[t]);
    std::inplace_merge(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(middle), all.end(),
                       RfcOrder());
    falls += fallsOf[t];
    behind += behindOf[t];
  }
  return all;
}

TEST(IdentityKindsThreads, EightThreadsOfAMillionRandomKeysShareNoKey) {
  std::size_t falls = 0, behind = 0;  // random keys do not rise
  const std::vector<Identity> all =
      MakeOnThreads([] { return Identity::random(); }, falls, behind);
  ASSERT_EQ(all.size(), kThreads * kEach);
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(IdentityKindsThreads, EightThreadsOfAMillionTimeOrderedKeysRiseAndShareNoKey) {
  const Identity first = Identity::timeOrdered();
  std::size_t falls = 0, behind = 0;
  const std::vector<Identity> all =
      MakeOnThreads([] { return Identity::timeOrdered(); }, falls, behind);
  const Identity last = Identity::timeOrdered();
  ASSERT_EQ(all.size(), kThreads * kEach);
  EXPECT_EQ(falls, 0u);
  EXPECT_EQ(behind, 0u);
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_TRUE(RfcOrder()(first, all.front()));
  EXPECT_TRUE(RfcOrder()(all.back(), last));
}

}  // namespace
