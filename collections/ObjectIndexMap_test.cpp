// ObjectIndexMap: pairing in both directions, index 0, fresh identities for
// unpaired indices, clear, copies and failure safety.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <set>

#include "Quarn/Collections.h"
#include "testing/CollectionsTesting.h"

namespace {

using Quarn::Identity;
using Quarn::ObjectIndexMap;
using quarn_test::Id;
using quarn_test::NullId;

// Reserved as the "not found" marker: a test that paired this very index would make IndexOf report
// a mismatch although the lookup had worked.
constexpr std::uint64_t kUntouched = 0xDEADBEEF;
constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// The index paired with `id`, or kUntouched when there is none (the output
// is preset to it, so an unpaired lookup must leave it alone).
std::uint64_t IndexOf(const ObjectIndexMap& map, const Identity& id) {
  std::uint64_t index = kUntouched;
  const bool paired = map.index(id, index);
  // Also fails when index() answers true without writing its output.
  EXPECT_EQ(paired, index != kUntouched);
  return index;
}

TEST(ObjectIndexMapTest, IndexZeroAnswersNullAndStoresNothing) {
  ObjectIndexMap map;
  // identity(0) returns before it reaches Seek, so the null answer is computed and no pair appears
  // in either map.
  EXPECT_EQ(map.identity(0), NullId());
  EXPECT_EQ(IndexOf(map, NullId()), kUntouched);

  const Identity A = Id(0xA);
  EXPECT_TRUE(map.add(0, A));
  EXPECT_EQ(map.identity(0), NullId());  // whatever 0 is paired with
  EXPECT_EQ(IndexOf(map, A), 0u);
}

TEST(ObjectIndexMapTest, AddPairsOneToOne) {
  struct Case {
    std::uint64_t index;
    Identity identity;
    bool stored;
  };
  const Identity A = Id(0xA), B = Id(0xB);
  // The rows share one map, so their order matters. {3, B} fails on the index and {4, A} on the
  // identity; {4, B} then succeeds only if neither refusal left half a pair behind. add() treats
  // null like other identities: once kLargest holds it, {5, null} is refused. For kLargest - 1 the
  // lower bound is the entry of kLargest, whose key differs, so the pair goes in before it.
  const Case script[] = {
      {3, A, true},  {3, B, false}, {4, A, false},       {4, B, true},
      {kLargest, NullId(), true}, {kLargest, Id(1), false}, {5, NullId(), false},
      {kLargest - 1, Id(2), true},
  };
  ObjectIndexMap map;
  for (const Case& c : script) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(map.add(c.index, c.identity), c.stored);
  }
  EXPECT_EQ(map.identity(3), A);
  EXPECT_EQ(IndexOf(map, A), 3u);
  EXPECT_EQ(map.identity(4), B);
  EXPECT_EQ(map.identity(kLargest), NullId());
  EXPECT_EQ(IndexOf(map, NullId()), kLargest);
  EXPECT_EQ(map.identity(kLargest - 1), Id(2));
  EXPECT_EQ(IndexOf(map, Id(2)), kLargest - 1);
  EXPECT_EQ(IndexOf(map, Id(1)), kUntouched);
}

TEST(ObjectIndexMapTest, UnpairedIndicesGetFreshIdentities) {
  // A const map still gains pairs, because identity() stores through the contents_ pointer.
  const ObjectIndexMap map;
  const Identity g = map.identity(7);
  EXPECT_FALSE(g.isNull());
  EXPECT_EQ(map.identity(7), g);
  EXPECT_EQ(IndexOf(map, g), 7u);

  std::set<Identity> seen{g};
  // With 7 stored, 8 goes in at the end, 1 before the first entry and kLargest at the end again,
  // so the hint from Seek is used at both edges.
  for (std::uint64_t index : {std::uint64_t{8}, std::uint64_t{1}, kLargest}) {
    SCOPED_TRACE(index);
    const Identity fresh = map.identity(index);
    EXPECT_TRUE(seen.insert(fresh).second);
    EXPECT_EQ(IndexOf(map, fresh), index);
  }

  // The object itself is const, so only calls that leave its own members alone are allowed here.
  // add() changes just what contents_ points to; clear() or an assignment would overwrite
  // contents_ itself.
  ObjectIndexMap& writable = const_cast<ObjectIndexMap&>(map);
  EXPECT_FALSE(writable.add(7, Id(0xB)));
  EXPECT_FALSE(writable.add(9, g));
}

TEST(ObjectIndexMapTest, ClearLeavesOnlyZeroAndNull) {
  ObjectIndexMap map;
  const Identity A = Id(0xA);
  EXPECT_TRUE(map.add(0, A));
  std::set<Identity> before{A};
  for (std::uint64_t i = 1; i <= 50; ++i) before.insert(map.identity(i));

  map.clear();
  // A cleared map differs from a new one: clear() stores the pair (0, null), while a new map has
  // no pairs.
  EXPECT_EQ(IndexOf(map, NullId()), 0u);
  EXPECT_EQ(IndexOf(map, A), kUntouched);
  for (const Identity& old : before) EXPECT_EQ(IndexOf(map, old), kUntouched);
  const Identity again = map.identity(1);
  EXPECT_EQ(before.count(again), 0u);

  map.clear();
  // Index 0 and null already belong to each other, so each is refused with another partner, while
  // A is free again and can go to 5.
  EXPECT_FALSE(map.add(0, A));
  EXPECT_FALSE(map.add(5, NullId()));
  EXPECT_TRUE(map.add(5, A));
  EXPECT_EQ(IndexOf(map, again), kUntouched);
}

TEST(ObjectIndexMapTest, CopyAssignmentIsDeepAndIndependent) {
  ObjectIndexMap source, target;
  source.add(1, Id(1));
  target.add(2, Id(2));
  target = source;
  EXPECT_EQ(IndexOf(target, Id(1)), 1u);
  EXPECT_EQ(IndexOf(target, Id(2)), kUntouched);
  // Succeeds because the assignment dropped the target's earlier pair for 2 instead of merging it.
  EXPECT_TRUE(target.add(2, Id(2)));
  EXPECT_EQ(IndexOf(source, Id(2)), kUntouched);
  EXPECT_TRUE(source.add(3, Id(3)));
  EXPECT_EQ(IndexOf(target, Id(3)), kUntouched);
  const ObjectIndexMap& same = target;
  target = same;
  EXPECT_EQ(IndexOf(target, Id(2)), 2u);
}

// Each operation that stores runs out of memory at every allocation in turn;
// the map must then hold exactly the pairs it held before.
TEST(ObjectIndexMapTest, OutOfMemoryLeavesMapsAsTheyWere) {
  struct Case {
    const char* name;
    std::size_t pairs;
    // A plain function pointer, so the lambdas capture nothing and receive `other` as an argument.
    void (*attempt)(ObjectIndexMap&, const ObjectIndexMap& other);
  };
  const Case cases[] = {
      {"add to an empty map", 0, [](ObjectIndexMap& m, const ObjectIndexMap&) { m.add(99, Id(0xEE)); }},
      {"add to a full block", 16, [](ObjectIndexMap& m, const ObjectIndexMap&) { m.add(99, Id(0xEE)); }},
      {"fresh identity", 16, [](ObjectIndexMap& m, const ObjectIndexMap&) { m.identity(99); }},
      {"clear", 16, [](ObjectIndexMap& m, const ObjectIndexMap&) { m.clear(); }},
      {"assignment", 16, [](ObjectIndexMap& m, const ObjectIndexMap& other) { m = other; }},
  };
  ObjectIndexMap other;
  // The same pair the add cases try to store, so one lookup of Id(0xEE) exposes a partly done add
  // or assignment.
  other.add(99, Id(0xEE));
  const Identity warmUp;  // the generator's first use is not what is tested
  (void)warmUp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto prepare = [&c] {
      auto map = std::make_unique<ObjectIndexMap>();
      // Starts at 1 to keep null and index 0 unpaired; a null pairing found later can then only
      // come from clear().
      for (std::size_t i = 1; i <= c.pairs; ++i) map->add(i, Id(static_cast<unsigned char>(i), 0, 0x55));
      return map;
    };
    int failures = quarn_test::FailEachAllocation(
        prepare, [&](std::unique_ptr<ObjectIndexMap>& m) { c.attempt(*m, other); },
        [&c](std::unique_ptr<ObjectIndexMap>& m) {
          for (std::size_t i = 1; i <= c.pairs; ++i) {
            EXPECT_EQ(IndexOf(*m, Id(static_cast<unsigned char>(i), 0, 0x55)), i);
          }
          EXPECT_EQ(IndexOf(*m, Id(0xEE)), kUntouched);
          EXPECT_EQ(IndexOf(*m, NullId()), kUntouched);
          // Neither half of a pair for 99 stayed behind.
          EXPECT_TRUE(m->add(99, Id(0xEF)));
        });
    // Without at least one forced failure the case would have shown nothing about running out of
    // memory.
    EXPECT_GE(failures, 1);
  }
}

}  // namespace
