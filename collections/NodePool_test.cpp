// The node pool and the allocator of the containers' trees, on their own:
// single blocks while a tree is small, slabs once it is large, slabs sized
// by what the pool holds and released as soon as they are empty, and the
// pool's own blocks told from single ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "Quarn/Collections.h"
#include "collections/PooledTrees.h"
#include "testing/AllocationFailure.h"
#include "testing/Keys.h"

namespace {

using Quarn::Identity;
using Quarn::internal::NodePool;
using Quarn::internal::PoolAllocator;
using quarn_test::AllocationsMade;
using quarn_test::FailEachAllocation;
using quarn_test::LiveAllocations;

constexpr std::size_t kSmall = NodePool::kSmallNodes;

// Numbered identities, in the order of their numbers.
Identity Key(std::uint32_t i) { return quarn_test::IdNumbered(i); }

// An identity set as the lists keep it, on a pool of its own.
struct PooledSet {
  using Set = Quarn::internal::OrderedSet<Identity>::type;
  NodePool pool;
  Set set{Set::allocator_type(&pool)};

  // Adds Key(0), Key(1), ... until the set holds `n`.
  void FillTo(std::size_t n) {
    while (set.size() < n) set.insert(Key(static_cast<std::uint32_t>(set.size())));
  }
  // Nodes in slabs and the slabs' unused blocks.
  std::size_t InSlabs() const { return set.size() - pool.Count().singles; }
  std::size_t Unused() const { return pool.Count().slabBlocks - InSlabs(); }
};

// Up to kSmallNodes nodes, each is one block of its own and the pool holds
// no slab; every block goes back with its node.
TEST(NodePool, SmallTreesTakeOneBlockPerNode) {
  const long before = LiveAllocations();
  {
    PooledSet s;
    for (std::uint32_t i = 0; i < kSmall; ++i) {
      s.set.insert(Key(i));
      ASSERT_EQ(before + static_cast<long>(i) + 1, LiveAllocations());
    }
    const NodePool::Census census = s.pool.Count();
    EXPECT_EQ(kSmall, census.singles);
    EXPECT_EQ(0u, census.slabs);
    EXPECT_FALSE(s.pool.Owns(&*s.set.begin()));
    for (std::uint32_t i = 0; i < kSmall; i += 2) s.set.erase(Key(i));
    EXPECT_EQ(before + static_cast<long>(kSmall / 2), LiveAllocations());
  }
  EXPECT_EQ(before, LiveAllocations());
}

// The node after the small ones takes a slab and the slab directory; the
// nodes after it fill the slab without allocating, then the next slab comes.
// The pool owns the slab nodes and not the single ones.
TEST(NodePool, LargerTreesFillSlabs) {
  const long before = LiveAllocations();
  PooledSet s;
  s.FillTo(kSmall);
  s.set.insert(Key(kSmall));
  EXPECT_EQ(before + static_cast<long>(kSmall) + 2, LiveAllocations());
  const NodePool::Census first = s.pool.Count();
  EXPECT_EQ(kSmall, first.singles);
  ASSERT_EQ(1u, first.slabs);
  EXPECT_LE(2u, first.slabBlocks);
  EXPECT_TRUE(s.pool.Owns(&*s.set.find(Key(kSmall))));
  EXPECT_FALSE(s.pool.Owns(&*s.set.find(Key(kSmall - 1))));
  EXPECT_FALSE(s.pool.Owns(&s.set));
  s.FillTo(kSmall + first.slabBlocks);
  EXPECT_EQ(before + static_cast<long>(kSmall) + 2, LiveAllocations());
  s.FillTo(kSmall + first.slabBlocks + 1);
  EXPECT_EQ(before + static_cast<long>(kSmall) + 3, LiveAllocations());
  EXPECT_EQ(2u, s.pool.Count().slabs);
}

// Blocks given back in slabs that keep other nodes are reused before
// anything new is allocated.
TEST(NodePool, FreedBlocksAreReusedFirst) {
  PooledSet s;
  s.FillTo(2000);
  const std::size_t unused = s.Unused();
  for (std::uint32_t i = 1000; i < 1100; i += 10) s.set.erase(Key(i));
  const NodePool::Census was = s.pool.Count();
  const long live = LiveAllocations();
  for (std::uint32_t i = 0; i < 10; ++i) s.set.insert(Key(5000 + i));
  EXPECT_EQ(live, LiveAllocations());
  EXPECT_EQ(was.slabs, s.pool.Count().slabs);
  EXPECT_EQ(was.slabBlocks, s.pool.Count().slabBlocks);
  EXPECT_EQ(unused, s.Unused());
}

// Grown one node at a time, the pool never holds many unused blocks against
// the nodes in its slabs, its allocations are exactly its blocks, slabs and
// directory, and nodes share slabs.
TEST(NodePool, SlabsGrowInProportionToTheNodes) {
  constexpr std::size_t kCount = 100000;
  const long before = LiveAllocations();
  PooledSet s;
  std::size_t most = 0;
  for (std::size_t n = kSmall + 1; n <= kCount; ++n) {
    s.FillTo(n);
    ASSERT_LE(s.Unused(), std::max<std::size_t>(8, s.InSlabs() / 4)) << n << " nodes";
    most = std::max(most, s.Unused());
  }
  const NodePool::Census census = s.pool.Count();
  EXPECT_EQ(before + static_cast<long>(census.singles + census.slabs) + 1, LiveAllocations());
  EXPECT_LT(census.slabs, kCount / 64) << "nodes are not pooled";
  EXPECT_GT(most, 8u) << "slabs never grew";
}

// Removing all but the last node added, in the order of adding, at random
// or backwards: every slab but the survivor's is released, and no spare
// stays for so few nodes, however large the survivor's slab is beside the
// last one emptied (backwards, the first and smallest slab goes last); the
// last node takes everything with it. Removing in the order of adding
// releases slabs all along.
TEST(NodePool, EmptySlabsAreReleasedAtOnce) {
  constexpr std::uint32_t kCount = 20000;
  enum Order { kAdding, kRandom, kBackwards };
  for (const Order how : {kAdding, kRandom, kBackwards}) {
    SCOPED_TRACE(how == kAdding ? "order of adding" : how == kRandom ? "random order" : "backwards");
    std::vector<std::uint32_t> order(kCount - 1);
    for (std::uint32_t i = 0; i + 1 < kCount; ++i) order[i] = i;
    if (how == kRandom) std::shuffle(order.begin(), order.end(), std::mt19937(7));
    if (how == kBackwards) std::reverse(order.begin(), order.end());
    const long before = LiveAllocations();
    {
      PooledSet s;
      s.FillTo(kCount);
      for (std::size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(1u, s.set.erase(Key(order[i])));
        if (how == kAdding && i == kCount / 2) {
          // Half gone: what stays is what the live half needs, and a spare.
          EXPECT_LE(s.pool.Count().slabBlocks, s.InSlabs() * 5 / 4 + 2 * NodePool::kMaxSlabBytes / 48);
        }
      }
      const NodePool::Census census = s.pool.Count();
      EXPECT_EQ(0u, census.singles);
      EXPECT_EQ(1u, census.slabs);
      EXPECT_FALSE(census.spare);
      EXPECT_EQ(before + 2, LiveAllocations());  // the slab and the directory
      s.set.clear();
      EXPECT_EQ(before, LiveAllocations());
      EXPECT_EQ(0u, s.pool.Count().slabs);
    }
    EXPECT_EQ(before, LiveAllocations());
  }
}

// A copy of a tree that random removal has left sparse holds its nodes
// densely: slabs of just the blocks it needs and no single blocks.
TEST(NodePool, ACopyIsDense) {
  PooledSet source;
  source.FillTo(20000);
  std::vector<std::uint32_t> order(20000);
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  for (std::size_t i = 0; i < 15000; ++i) source.set.erase(Key(order[i]));
  ASSERT_GT(source.Unused(), 5000u);
  NodePool pool;
  const PooledSet::Set copy(Quarn::internal::Announced(pool, source.set),
                            PooledSet::Set::allocator_type(&pool));
  EXPECT_TRUE(copy == source.set);
  const NodePool::Census census = pool.Count();
  EXPECT_EQ(0u, census.singles);
  EXPECT_EQ(5000u, census.slabBlocks);
  EXPECT_LE(census.slabs, 5000 * 48 / (NodePool::kMaxSlabBytes / 2) + 1);
}

// A tree that goes back and forth across a slab's edge reuses the spare slab
// instead of allocating a new one each time.
TEST(NodePool, ASpareSlabAbsorbsGoingBackAndForth) {
  PooledSet s;
  s.FillTo(20000);
  while (s.Unused() > 0) s.FillTo(s.set.size() + 1);
  const std::uint32_t edge = static_cast<std::uint32_t>(s.set.size());
  const NodePool::Census full = s.pool.Count();
  s.set.insert(Key(edge));
  EXPECT_EQ(full.slabs + 1, s.pool.Count().slabs);
  s.set.erase(Key(edge));
  EXPECT_EQ(full.slabs, s.pool.Count().slabs);
  const long made = AllocationsMade();
  for (int round = 0; round < 10; ++round) {
    s.set.insert(Key(edge));
    s.set.erase(Key(edge));
    ASSERT_TRUE(s.pool.Count().spare);
  }
  EXPECT_EQ(made, AllocationsMade());
}

// Each allocation of the pool's new paths failing in turn: taking the first
// slab with the directory, and a slab whose directory must grow. The tree and
// the pool stay as they were and nothing leaks; then the insertion succeeds.
TEST(NodePool, FailedGrowthLeavesThePoolAsItWas) {
  // The size at which the next node needs a slab and a larger directory:
  // four full slabs (the directory lists 2, 4, 8, ... slabs).
  PooledSet probe;
  probe.FillTo(kSmall + 1);
  while (!(probe.Unused() == 0 && probe.pool.Count().slabs == 4)) probe.FillTo(probe.set.size() + 1);
  for (const std::size_t n : {kSmall, probe.set.size()}) {
    SCOPED_TRACE(n);
    long live = 0;
    NodePool::Census was{};
    const int points = FailEachAllocation(
        [&] {
          auto s = std::make_unique<PooledSet>();
          s->FillTo(n);
          was = s->pool.Count();
          live = LiveAllocations();
          return s;
        },
        [&](std::unique_ptr<PooledSet>& s) { s->set.insert(Key(static_cast<std::uint32_t>(n))); },
        [&](std::unique_ptr<PooledSet>& s) {
          ASSERT_EQ(n, s->set.size());
          std::uint32_t expected = 0;
          for (const Identity& id : s->set) ASSERT_EQ(Key(expected++), id);
          const NodePool::Census now = s->pool.Count();
          EXPECT_EQ(was.singles, now.singles);
          EXPECT_EQ(was.slabs, now.slabs);
          EXPECT_EQ(was.slabBlocks, now.slabBlocks);
          EXPECT_EQ(live, LiveAllocations());
        },
        [&](std::unique_ptr<PooledSet>& s) { EXPECT_EQ(n + 1, s->set.size()); });
    EXPECT_EQ(2, points);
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
    EXPECT_EQ(before + 1, LiveAllocations());  // a small pool's single block, or the block itself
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
