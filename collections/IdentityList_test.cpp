// IdentityList: membership, walk order, copies, failure safety, and a
// randomized comparison with std::set.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "Quarn/Collections.h"
#include "testing/CollectionsTesting.h"
#include "testing/ModelCheck.h"

namespace {

using Quarn::Identity;
using Quarn::IdentityList;
using quarn_test::Id;
using quarn_test::NullId;
using quarn_test::Owned;
using quarn_test::WalkAll;

// Members go in one at a time in the order given, and the result of each add is ignored. A
// repeated identity therefore simply leaves the list shorter than `members`.
Owned<IdentityList> ListOf(const std::vector<Identity>& members) {
  Owned<IdentityList> list(IdentityList::create());
  for (const Identity& id : members) list->add(id);
  return list;
}

TEST(IdentityListTest, WalksInAscendingUnsignedByteOrder) {
  struct Case {
    const char* name;
    std::vector<Identity> added;
    std::vector<Identity> walked;
  };
  // `walked` is what the list must yield whatever the order in `added`. The first case separates
  // unsigned from signed comparison: 0x80 is 128 and follows 0x7F (127), but as a signed char it
  // would be -128 and come before 0x01.
  const Case cases[] = {
      {"high bit sorts last", {Id(0x80), Id(0x01), Id(0x7F)}, {Id(0x01), Id(0x7F), Id(0x80)}},
      {"already ascending", {Id(0x01), Id(0x7F), Id(0x80)}, {Id(0x01), Id(0x7F), Id(0x80)}},
      {"null first", {Id(0xFF), NullId(), Id(0x01)}, {NullId(), Id(0x01), Id(0xFF)}},
      {"last byte decides", {Id(1, 0x80), Id(1, 0x7F), Id(1, 0x01)}, {Id(1, 0x01), Id(1, 0x7F), Id(1, 0x80)}},
      {"first byte outweighs the rest",
       {Id(0x02, 0, 0x00), Id(0x01, 0xFF, 0xFF)},
       {Id(0x01, 0xFF, 0xFF), Id(0x02, 0, 0x00)}},
      {"duplicates once", {Id(9), Id(3), Id(9), Id(3)}, {Id(3), Id(9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<IdentityList> list = ListOf(c.added);
    EXPECT_EQ(WalkAll(*list), c.walked);
    // The count is checked apart from the walk: in "duplicates once" four adds must leave a count
    // of 2.
    EXPECT_EQ(list->noOfIdentities(), c.walked.size());
  }
}

TEST(IdentityListTest, AddContainsRemove) {
  Owned<IdentityList> list(IdentityList::create());
  EXPECT_EQ(list->noOfIdentities(), 0u);
  EXPECT_TRUE(list->begin() == list->end());

  EXPECT_TRUE(list->add(Id(5)));
  EXPECT_FALSE(list->add(Id(5)));  // same bytes, another object: same member
  EXPECT_EQ(list->noOfIdentities(), 1u);

  EXPECT_FALSE(list->remove(Id(6)));
  EXPECT_EQ(list->noOfIdentities(), 1u);
  EXPECT_TRUE(list->contains(Id(5)));
  // Sharing the first byte is not enough to be found; the whole key has to match.
  EXPECT_FALSE(list->contains(Id(5, 1)));

  // The null identity is a member like the others: it is counted, can be found, and sorts before
  // Id(5).
  EXPECT_TRUE(list->add(NullId()));
  EXPECT_TRUE(list->contains(NullId()));
  EXPECT_EQ(*list->begin(), NullId());

  EXPECT_TRUE(list->remove(Id(5)));
  EXPECT_FALSE(list->contains(Id(5)));
  EXPECT_FALSE(list->remove(Id(5)));
  // The one member left is the null identity, which removing Id(5) must not disturb.
  EXPECT_EQ(list->noOfIdentities(), 1u);
}

TEST(IdentityListTest, AddedIdentityIsACopy) {
  Owned<IdentityList> list(IdentityList::create());
  Identity id = Id(4);
  list->add(id);
  // Overwriting the caller's object would show through if the list had kept a reference to it: the
  // list would then hold 8 and no longer 4.
  id = Id(8);
  EXPECT_TRUE(list->contains(Id(4)));
  EXPECT_FALSE(list->contains(Id(8)));
}

TEST(IdentityListTest, CreateFromSourceCopiesAndStaysIndependent) {
  for (std::size_t n : {0u, 1u, 3u, 40u}) {
    SCOPED_TRACE(n);
    std::vector<Identity> members;
    // First bytes run downwards from 255, so members are added in the reverse of their walk order.
    // At n = 40 they end at 216, well clear of the 0x42 and 0x43 added below.
    for (std::size_t i = 0; i < n; ++i) members.push_back(Id(static_cast<unsigned char>(255 - i)));
    Owned<IdentityList> source = ListOf(members);
    Owned<IdentityList> copy(IdentityList::create(source.get()));
    EXPECT_EQ(WalkAll(*copy), WalkAll(*source));
    EXPECT_EQ(copy->noOfIdentities(), n);

    // Both sides are changed before either is checked, so storage shared in either direction would
    // show.
    copy->add(Id(0x42, 1));
    source->add(Id(0x43, 1));
    if (n > 0) source->remove(members[0]);
    EXPECT_FALSE(source->contains(Id(0x42, 1)));
    EXPECT_FALSE(copy->contains(Id(0x43, 1)));
    if (n > 0) {
      // members[0] was removed from the source only, so the copy must still hold it.
      EXPECT_TRUE(copy->contains(members[0]));
    }
  }
}

TEST(IdentityListTest, CopyAssignmentIsDeepAndIndependent) {
  Owned<IdentityList> a = ListOf({Id(1), Id(2)});
  Owned<IdentityList> b = ListOf({Id(7), Id(8), Id(9)});
  *a = *b;
  EXPECT_EQ(WalkAll(*a), WalkAll(*b));
  a->remove(Id(8));
  b->add(Id(3));
  EXPECT_EQ(WalkAll(*a), (std::vector<Identity>{Id(7), Id(9)}));
  EXPECT_EQ(WalkAll(*b), (std::vector<Identity>{Id(3), Id(7), Id(8), Id(9)}));

  // Assigning a list to itself must keep its members; an operator that freed the old contents
  // before copying would have nothing left to copy.
  IdentityList& self = *a;
  *a = self;
  EXPECT_EQ(WalkAll(*a), (std::vector<Identity>{Id(7), Id(9)}));
}

// With n members, inserting one more needs a fresh block of nodes at n = 0
// and n = 16; the failures then hit the pool's growth.
const std::size_t kPrefills[] = {0, 16, 200};

// The members come out in ascending order, so callers can compare a walk with this vector
// directly. That holds up to n = 256: i = 256 would wrap the first byte to 0 and sort between the
// members for 0 and 1.
std::vector<Identity> Members(std::size_t n) {
  std::vector<Identity> members;
  for (std::size_t i = 0; i < n; ++i) {
    members.push_back(Id(static_cast<unsigned char>(i), static_cast<unsigned char>(i >> 8), 0x11));
  }
  return members;
}

TEST(IdentityListTest, OutOfMemoryLeavesListsAsTheyWere) {
  for (std::size_t n : kPrefills) {
    SCOPED_TRACE(n);
    const std::vector<Identity> members = Members(n);
    const std::vector<Identity> old = {Id(0xAB), Id(0xCD)};
    // Taken after `members` and `old` are built, because both are still alive when the count is
    // compared at the end of the turn.
    const long before = quarn_test::LiveAllocations();

    // add
    int failures = quarn_test::FailEachAllocation(
        [&] { return ListOf(members); }, [](Owned<IdentityList>& l) { l->add(Id(0xEE)); },
        [&](Owned<IdentityList>& l) {
          EXPECT_EQ(WalkAll(*l), members);
          // The retry has to report a new member; false would mean that the failed add had left
          // the identity behind.
          EXPECT_TRUE(l->add(Id(0xEE)));
        });
    // With 200 members the pool may still have a free node, so an add need not allocate and no
    // failure can be demanded.
    if (n == 0 || n == 16) {
      EXPECT_GE(failures, 1);
    }

    // create from a source: nothing stays allocated
    Owned<IdentityList> source = ListOf(members);
    const long withSource = quarn_test::LiveAllocations();
    failures = quarn_test::FailEachAllocation(
        [] { return Owned<IdentityList>(); },
        [&](Owned<IdentityList>& l) { l.reset(IdentityList::create(source.get())); },
        [&](Owned<IdentityList>& l) {
          // create throws before reset is entered, so the pointer keeps the null it was prepared
          // with.
          EXPECT_EQ(l, nullptr);
          EXPECT_EQ(quarn_test::LiveAllocations(), withSource);
        });
    EXPECT_GE(failures, 1);

    // assignment: the strong guarantee
    failures = quarn_test::FailEachAllocation(
        [&] { return ListOf(old); }, [&](Owned<IdentityList>& l) { *l = *source; },
        [&](Owned<IdentityList>& l) { EXPECT_EQ(WalkAll(*l), old); });
    EXPECT_GE(failures, 1);
    // The source is released by hand because it would otherwise live to the end of the loop body
    // and be counted in the check that follows.
    source.reset();
    EXPECT_EQ(quarn_test::LiveAllocations(), before);
  }
}

// Every operation is repeated on a std::set and the answers compared; the
// small key space makes repeats and removals of members frequent.
TEST(IdentityListTest, BehavesLikeStdSetUnderRandomOperations) {
  // First and last byte over the whole range, so the sign of a byte matters.
  auto randomId = [](std::mt19937& random) { return quarn_test::RandomId(random, 0xC3, 0x81); };
  Owned<IdentityList> list(IdentityList::create());
  std::set<Identity> model;
  quarn_test::CompareWithModel(
      {20240611, 20000, 500},
      {{"add", 4,
        [&](std::mt19937& random) {
          const Identity id = randomId(random);
          // insert(...).second is true only for a new member, which is what add reports. The
          // identity is drawn once and kept, so that list and model get the same one.
          ASSERT_EQ(list->add(id), model.insert(id).second);
        }},
       {"remove", 3,
        [&](std::mt19937& random) {
          const Identity id = randomId(random);
          ASSERT_EQ(list->remove(id), model.erase(id) == 1);
        }},
       {"contains", 2,
        [&](std::mt19937& random) {
          const Identity id = randomId(random);
          ASSERT_EQ(list->contains(id), model.count(id) == 1);
        }},
       // Replace the list by a copy of itself made through create, which
       // must carry on exactly where the original stood.
       {"copy", 1,
        [&](std::mt19937&) {
          Owned<IdentityList> copy(IdentityList::create(list.get()));
          // The original list is freed here. The other operations capture `list` by reference, so
          // they carry on with the copy.
          list = std::move(copy);
        }}},
      [&] { ASSERT_EQ(list->noOfIdentities(), model.size()); },
      [&] { ASSERT_EQ(WalkAll(*list), std::vector<Identity>(model.begin(), model.end())); });
}

}  // namespace
