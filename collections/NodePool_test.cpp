// The node pool and the allocator of the containers' trees, on their own:
// single nodes come from the pool's slabs, arrays and pool-less allocators
// from the global operator new, and nothing stays allocated afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "Quarn/Collections.h"
#include "testing/AllocationFailure.h"

namespace {

using Quarn::internal::NodePool;
using Quarn::internal::PoolAllocator;
using quarn_test::LiveAllocations;

using PooledSet = std::set<std::uint32_t, std::less<std::uint32_t>, PoolAllocator<std::uint32_t>>;

// A scrambled order of 0 .. count-1 (count a power of two).
std::uint32_t Scrambled(std::uint32_t i, std::uint32_t count) { return (i * 40503u) & (count - 1); }

// Far more nodes than the largest slab holds: every value reads back in
// order, the nodes share few allocations, and once the last node goes the
// slabs go too; the pool then serves a new round the same way.
TEST(NodePool, ManyNodesShareSlabsThatAreReturnedWithTheLastNode) {
  constexpr std::uint32_t kCount = 1u << 15;
  NodePool pool;
  PooledSet set{PoolAllocator<std::uint32_t>(&pool)};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const long before = LiveAllocations();
    for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_TRUE(set.insert(Scrambled(i, kCount)).second);
    EXPECT_LT(LiveAllocations() - before, 64) << "nodes are not pooled";
    std::uint32_t expected = 0;
    for (const std::uint32_t value : set) ASSERT_EQ(expected++, value);
    EXPECT_EQ(kCount, expected);
    for (std::uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(1u, set.erase(Scrambled(i, kCount)));
    EXPECT_EQ(before, LiveAllocations()) << "slabs outlived the last node";
  }
}

// Requests of more than one element, and every request of an allocator
// without a pool, go to the global operator new and back; the contents are
// intact either way.
TEST(PoolAllocator, ArraysAndPoolLessRequestsUseTheGlobalHeap) {
  NodePool pool;
  for (NodePool* p : {&pool, static_cast<NodePool*>(nullptr)}) {
    SCOPED_TRACE(p != nullptr ? "with a pool" : "without a pool");
    const long before = LiveAllocations();
    {
      std::vector<std::uint64_t, PoolAllocator<std::uint64_t>> values{PoolAllocator<std::uint64_t>(p)};
      for (std::uint64_t i = 0; i < 1000; ++i) values.push_back(i * i);
      const auto copy = values;
      for (std::uint64_t i = 0; i < 1000; ++i) ASSERT_EQ(i * i, copy[i]);
      EXPECT_LE(2, LiveAllocations() - before);  // the two arrays at least
    }
    EXPECT_EQ(before, LiveAllocations());
    PoolAllocator<std::uint64_t> single(p);
    std::uint64_t* one = single.allocate(1);
    *one = 42;
    EXPECT_EQ(before + 1, LiveAllocations());  // the pool's first slab, or the block itself
    single.deallocate(one, 1);
    EXPECT_EQ(before, LiveAllocations());
  }
}

// Allocators compare equal exactly when they share a pool, whatever their
// element types.
TEST(PoolAllocator, EqualExactlyWhenSharingAPool) {
  NodePool a, b;
  const PoolAllocator<int> onA(&a);
  const PoolAllocator<double> alsoOnA(onA);
  const PoolAllocator<int> onB(&b), none;
  EXPECT_TRUE(onA == alsoOnA);
  EXPECT_FALSE(onA != alsoOnA);
  EXPECT_TRUE(onA != onB);
  EXPECT_FALSE(onA == onB);
  EXPECT_TRUE(onA != none);
  EXPECT_TRUE(none == PoolAllocator<char>());
}

}  // namespace
