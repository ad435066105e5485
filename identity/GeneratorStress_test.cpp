// The generator under load: sixteen threads drawing a million keys each, all
// distinct. Each thread's keys are sorted where they were made and the sorted
// runs merged, so the check needs no memory beyond the keys themselves.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <algorithm>
#include <cstddef>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(GeneratorThreads, SixteenThreadsOfAMillionKeysShareNoKey) {
  constexpr std::size_t kThreads = 16;
  constexpr std::size_t kEach = 1000000;
  std::vector<std::vector<Quarn::Identity>> made(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&made, t] {
      std::vector<Quarn::Identity>& mine = made[t];
      mine.reserve(kEach);
      for (std::size_t i = 0; i < kEach; ++i) mine.emplace_back();
      std::sort(mine.begin(), mine.end());
    });
  }
  for (std::thread& thread : threads) thread.join();

  // A k-way merge of the sorted runs: equal neighbours would be a duplicate.
  using Head = std::pair<Quarn::Identity, std::size_t>;  // key, thread
  auto later = [](const Head& a, const Head& b) { return b.first < a.first; };
  std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
  std::vector<std::size_t> next(kThreads, 1);
  for (std::size_t t = 0; t < kThreads; ++t) {
    ASSERT_EQ(kEach, made[t].size());
    heads.emplace(made[t][0], t);
  }
  std::size_t seen = 0;
  Quarn::Identity previous(Quarn::NullKey);
  while (!heads.empty()) {
    const Head head = heads.top();
    heads.pop();
    ASSERT_TRUE(seen == 0 || previous < head.first) << "a key was made twice";
    previous = head.first;
    ++seen;
    const std::size_t t = head.second;
    if (next[t] < kEach) heads.emplace(made[t][next[t]++], t);
  }
  EXPECT_EQ(kThreads * kEach, seen);
}

}  // namespace
