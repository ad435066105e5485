// Morphism: entries, walk over the keys, copies, failure safety, and a
// randomized comparison with std::map.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "Quarn/Collections.h"
#include "testing/CollectionsTesting.h"
#include "testing/ModelCheck.h"

namespace {

using Quarn::Identity;
using Quarn::Morphism;
using quarn_test::Id;
using quarn_test::NullId;
using quarn_test::Owned;
using quarn_test::WalkAll;

Owned<Morphism> NewMorphism() { return Owned<Morphism>(Morphism::create()); }

// A std::map iterates in ascending key order, so the result can be compared with a walk of the
// morphism, order included.
std::vector<Identity> KeysOf(const std::map<Identity, Identity>& model) {
  std::vector<Identity> keys;
  for (const auto& entry : model) keys.push_back(entry.first);
  return keys;
}

TEST(MorphismTest, NewMorphismIsEmpty) {
  Owned<Morphism> m = NewMorphism();
  EXPECT_EQ(m->noOfEntries(), 0u);
  EXPECT_TRUE(m->begin() == m->end());
  // A missing key is answered with the null identity, not with an error.
  EXPECT_EQ(m->find(Id(1)), NullId());
  EXPECT_FALSE(m->remove(Id(1)));
  EXPECT_FALSE(m->remove(NullId()));
}

TEST(MorphismTest, AddNeverReplaces) {
  Owned<Morphism> m = NewMorphism();
  EXPECT_TRUE(m->add(Id(1), Id(0xB)));
  EXPECT_FALSE(m->add(Id(1), Id(0xC)));
  EXPECT_EQ(m->find(Id(1)), Id(0xB));
  EXPECT_EQ(m->noOfEntries(), 1u);
  // A null value is refused like any other when the key is taken; it does not clear the entry.
  EXPECT_FALSE(m->add(Id(1), NullId()));
  EXPECT_EQ(m->find(Id(1)), Id(0xB));
}

TEST(MorphismTest, NullIdentityAsKeyAndAsValue) {
  Owned<Morphism> m = NewMorphism();
  EXPECT_TRUE(m->add(Id(1), NullId()));
  // find gives the null identity both for a missing key and for a key mapped to null, so only the
  // count (or a walk) shows that this entry exists.
  EXPECT_EQ(m->noOfEntries(), 1u);
  EXPECT_EQ(m->find(Id(1)), NullId());
  EXPECT_TRUE(m->add(NullId(), Id(2)));
  EXPECT_EQ(m->find(NullId()), Id(2));
  EXPECT_EQ(*m->begin(), NullId());
  EXPECT_TRUE(m->remove(NullId()));
  EXPECT_EQ(m->find(NullId()), NullId());
}

TEST(MorphismTest, KeysMayShareAValue) {
  Owned<Morphism> m = NewMorphism();
  EXPECT_TRUE(m->add(Id(1), Id(0xC)));
  EXPECT_TRUE(m->add(Id(2), Id(0xC)));
  EXPECT_EQ(m->find(Id(1)), Id(0xC));
  EXPECT_EQ(m->find(Id(2)), Id(0xC));
  EXPECT_EQ(m->noOfEntries(), 2u);
}

TEST(MorphismTest, RemoveThenAddMapsAfresh) {
  Owned<Morphism> m = NewMorphism();
  m->add(Id(1), Id(0xB));
  m->add(Id(2), Id(0xD));
  EXPECT_TRUE(m->remove(Id(1)));
  EXPECT_FALSE(m->remove(Id(1)));
  EXPECT_EQ(m->find(Id(1)), NullId());
  EXPECT_EQ(m->noOfEntries(), 1u);
  // This add depends on remove having cleared both trees. A key left in the key set would make it
  // return false, and an entry left in the map would keep the old value 0xB, since emplace does
  // not replace.
  EXPECT_TRUE(m->add(Id(1), Id(0xC)));
  EXPECT_EQ(m->find(Id(1)), Id(0xC));
  EXPECT_TRUE(m->remove(Id(1)));
  EXPECT_TRUE(m->remove(Id(2)));
  EXPECT_TRUE(m->begin() == m->end());
}

TEST(MorphismTest, WalksKeysInAscendingUnsignedOrder) {
  Owned<Morphism> m = NewMorphism();
  m->add(Id(0x80), Id(1));
  m->add(Id(0x01), Id(2));
  m->add(NullId(), Id(3));
  m->add(Id(0x7F), Id(4));
  EXPECT_EQ(WalkAll(*m), (std::vector<Identity>{NullId(), Id(0x01), Id(0x7F), Id(0x80)}));
  // The end handle can be stepped back, and then stands on the greatest key.
  auto last = m->end();
  --last;
  EXPECT_EQ(*last, Id(0x80));
}

TEST(MorphismTest, CopyAssignmentIsDeepAndIndependent) {
  Owned<Morphism> a = NewMorphism(), b = NewMorphism();
  a->add(Id(9), Id(9));
  b->add(Id(1), Id(0xA));
  b->add(Id(2), Id(0xB));
  *a = *b;
  // Assignment replaces the entries and does not merge them, so the key that only `a` had is gone.
  EXPECT_EQ(a->find(Id(9)), NullId());
  EXPECT_EQ(a->find(Id(1)), Id(0xA));
  EXPECT_EQ(WalkAll(*a), WalkAll(*b));
  a->remove(Id(1));
  b->add(Id(3), Id(0xC));
  EXPECT_EQ(WalkAll(*a), (std::vector<Identity>{Id(2)}));
  EXPECT_EQ(b->find(Id(1)), Id(0xA));
  EXPECT_EQ(a->find(Id(3)), NullId());
  const Morphism& same = *a;
  *a = same;
  EXPECT_EQ(a->find(Id(2)), Id(0xB));
  EXPECT_EQ(a->noOfEntries(), 1u);
}

// An add that runs out of memory after its key went in must take the key
// out again: the key is then neither walked nor refused by the next add.
TEST(MorphismTest, OutOfMemoryLeavesMorphismsAsTheyWere) {
  for (std::size_t n : {0u, 16u, 300u}) {
    SCOPED_TRACE(n);
    std::map<Identity, Identity> model;
    for (std::size_t i = 0; i < n; ++i) {
      // Past 255 the first byte wraps and the second tells keys apart: i = 256 gives bytes 0 and
      // 1, i = 0 gives 0 and 0. The keys are thus not made in ascending order, and the expected
      // walk is taken from the sorted model.
      model.emplace(Id(static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 0x22), Id(0x33));
    }
    auto prepare = [&] {
      Owned<Morphism> m = NewMorphism();
      for (const auto& entry : model) m->add(entry.first, entry.second);
      return m;
    };
    // The count and the walk read the key set while find reads the entry map, so a change left in
    // either tree is noticed. The key looked up is in no prepared morphism: i = 238 also starts
    // with 0xEE, but its second byte is 0.
    auto unchanged = [&](Owned<Morphism>& m) {
      EXPECT_EQ(m->noOfEntries(), model.size());
      EXPECT_EQ(WalkAll(*m), KeysOf(model));
      EXPECT_EQ(m->find(Id(0xEE, 0xEE)), NullId());
    };
    int failures = quarn_test::FailEachAllocation(
        prepare, [](Owned<Morphism>& m) { m->add(Id(0xEE, 0xEE), Id(5)); },
        [&](Owned<Morphism>& m) {
          unchanged(m);
          // A key left by the failed add would make this return false, and a leftover entry would
          // make the find below give 5 instead of 6.
          EXPECT_TRUE(m->add(Id(0xEE, 0xEE), Id(6)));
          EXPECT_EQ(m->find(Id(0xEE, 0xEE)), Id(6));
        });
    if (n != 300) {  // both trees had to grow
      EXPECT_GE(failures, 2);
    }

    Owned<Morphism> other = NewMorphism();
    // This is the very key that `unchanged` expects to be missing, so an assignment that took
    // effect in part would be caught.
    other->add(Id(0xEE, 0xEE), Id(7));
    failures = quarn_test::FailEachAllocation(
        prepare, [&](Owned<Morphism>& m) { *m = *other; }, unchanged);
    EXPECT_GE(failures, 1);
  }
}

TEST(MorphismTest, BehavesLikeStdMapUnderRandomOperations) {
  auto randomId = [](std::mt19937& random) { return quarn_test::RandomId(random, 0xE1, 0x83); };
  Owned<Morphism> m = NewMorphism();
  std::map<Identity, Identity> model;
  quarn_test::CompareWithModel(
      {77, 20000, 500},
      {{"add", 4,
        [&](std::mt19937& random) {
          // Key and value are drawn in separate statements because the order in which call
          // arguments are evaluated is unspecified; drawn inside the call, they could swap between
          // compilers.
          const Identity key = randomId(random);
          const Identity value = randomId(random);
          ASSERT_EQ(m->add(key, value), model.emplace(key, value).second);
        }},
       {"remove", 3,
        [&](std::mt19937& random) {
          const Identity key = randomId(random);
          ASSERT_EQ(m->remove(key), model.erase(key) == 1);
        }},
       {"find", 2,
        [&](std::mt19937& random) {
          const Identity key = randomId(random);
          const auto at = model.find(key);
          ASSERT_EQ(m->find(key), at == model.end() ? NullId() : at->second);
        }},
       // Continue on an assigned copy; the old morphism must not be shared.
       {"assigned copy", 1,
        [&](std::mt19937&) {
          Owned<Morphism> copy = NewMorphism();
          *copy = *m;
          // The extra key goes only into the morphism about to be dropped. Were its storage shared
          // with the copy, the key would turn up there and the comparison with the model would
          // fail.
          m->add(Id(0xFF, 0xFF, 0xFF), Id(1));
          m = std::move(copy);
        }}},
      [&] { ASSERT_EQ(m->noOfEntries(), model.size()); },
      [&] {
        ASSERT_EQ(WalkAll(*m), KeysOf(model));
        // The walk covers the key set alone, so each value is looked up as well to compare the
        // entry map.
        for (const auto& entry : model) ASSERT_EQ(m->find(entry.first), entry.second);
      });
}

}  // namespace
