// Grouping: membership, ownership of the member lists, walk order and
// assignment. Ownership is checked with the allocation probe: every test
// ends with as many live allocations as it began with, so a member left
// undestroyed shows as a leak, and a list destroyed twice (or destroyed
// although it was removed) shows as a double release.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "Quarn/Collections.h"
#include "testing/CollectionsTesting.h"

namespace {

using Quarn::Grouping;
using Quarn::Identity;
using Quarn::IdentityList;
using quarn_test::Id;
using quarn_test::LiveAllocations;
using quarn_test::Owned;
using quarn_test::WalkAll;

IdentityList* NewList(std::vector<unsigned char> firsts) {
  IdentityList* list = IdentityList::create();
  for (unsigned char b : firsts) list->add(Id(b));
  return list;
}

TEST(GroupingTest, NewGroupingIsEmpty) {
  Owned<Grouping> g(Grouping::create());
  EXPECT_EQ(g->noOfIdentityLists(), 0u);
  EXPECT_TRUE(g->begin() == g->end());
  EXPECT_FALSE(g->remove(nullptr));
}

TEST(GroupingTest, DestroyReleasesExactlyTheMembers) {
  const long before = LiveAllocations();
  Grouping* g = Grouping::create();
  IdentityList* kept = NewList({1, 2});
  IdentityList* twice = NewList({3});
  IdentityList* removed = NewList({4, 5, 6});
  g->add(kept);
  g->add(twice);
  g->add(twice);
  g->add(removed);
  g->add(nullptr);
  EXPECT_EQ(g->noOfIdentityLists(), 4u);
  EXPECT_TRUE(g->remove(removed));
  EXPECT_FALSE(g->remove(removed));
  EXPECT_EQ(g->noOfIdentityLists(), 3u);

  kept->add(Id(9));  // members may be changed while they are members
  g->destroy();

  // The removed list is the caller's and still works.
  EXPECT_TRUE(removed->contains(Id(5)));
  EXPECT_TRUE(removed->add(Id(7)));
  EXPECT_EQ(removed->noOfIdentities(), 4u);
  removed->destroy();
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(GroupingTest, DestroyingAnEmptyGroupingTouchesNoList) {
  const long before = LiveAllocations();
  IdentityList* outside = NewList({1});
  Grouping* g = Grouping::create();
  g->add(outside);
  g->remove(outside);
  g->destroy();
  Grouping::create()->destroy();
  EXPECT_EQ(outside->noOfIdentities(), 1u);
  outside->destroy();
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(GroupingTest, WalksMembersInAscendingAddressOrderNullFirst) {
  Owned<Grouping> g(Grouping::create());
  std::vector<IdentityList*> lists;
  for (int i = 0; i < 12; ++i) lists.push_back(NewList({}));
  // Add in an order unrelated to the addresses.
  std::vector<IdentityList*> order = lists;
  std::reverse(order.begin(), order.end());
  std::rotate(order.begin(), order.begin() + 5, order.end());
  for (IdentityList* l : order) g->add(l);
  g->add(nullptr);

  std::vector<IdentityList*> expected = lists;
  expected.push_back(nullptr);
  std::sort(expected.begin(), expected.end(), std::less<IdentityList*>());
  ASSERT_EQ(expected.front(), nullptr);
  EXPECT_EQ(WalkAll(*g), expected);

  EXPECT_TRUE(g->remove(nullptr));
  EXPECT_TRUE(*g->begin() != nullptr);
}

TEST(GroupingTest, AssignmentReplacesMembersWithFreshCopies) {
  const long before = LiveAllocations();
  {
    Owned<Grouping> source(Grouping::create());
    IdentityList* a = NewList({1, 2});
    IdentityList* b = NewList({3});
    source->add(a);
    source->add(b);
    source->add(nullptr);
    Owned<Grouping> target(Grouping::create());
    target->add(NewList({9, 8}));  // destroyed by the assignment

    *target = *source;
    std::vector<IdentityList*> copies = WalkAll(*target);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies.front(), nullptr);
    std::vector<std::vector<Identity>> contents;
    for (IdentityList* copy : copies) {
      if (copy == nullptr) continue;
      EXPECT_NE(copy, a);
      EXPECT_NE(copy, b);
      contents.push_back(WalkAll(*copy));
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::vector<Identity>>{{Id(1), Id(2)}, {Id(3)}}));

    // The copies are independent of their sources.
    copies.back()->add(Id(0x50));
    EXPECT_FALSE(a->contains(Id(0x50)));
    EXPECT_FALSE(b->contains(Id(0x50)));

    const Grouping& same = *target;
    *target = same;  // self-assignment keeps the members
    EXPECT_EQ(WalkAll(*target), copies);
  }
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(GroupingTest, OutOfMemoryLeavesGroupingsAsTheyWere) {
  const long before = LiveAllocations();
  {
    Owned<Grouping> source(Grouping::create());
    for (int i = 0; i < 20; ++i) source->add(NewList({static_cast<unsigned char>(i), 0xF0}));
    source->add(nullptr);

    struct State {
      Owned<Grouping> g;
      std::vector<IdentityList*> members;
      long live;
    };
    auto prepare = [] {
      State s{Owned<Grouping>(Grouping::create()), {}, 0};
      s.g->add(NewList({0x77}));
      s.members = WalkAll(*s.g);
      s.live = LiveAllocations();
      return s;
    };
    int failures = quarn_test::FailEachAllocation(
        prepare, [&](State& s) { *s.g = *source; },
        [](State& s) {
          EXPECT_EQ(WalkAll(*s.g), s.members);
          EXPECT_TRUE(s.members[0]->contains(Id(0x77)));
          EXPECT_EQ(LiveAllocations(), s.live);  // no copy left behind
        });
    EXPECT_GE(failures, 20);

    // A failed add leaves the list with the caller.
    struct AddState {
      Owned<Grouping> g;
      Owned<IdentityList> list;
    };
    failures = quarn_test::FailEachAllocation(
        [] { return AddState{Owned<Grouping>(Grouping::create()), Owned<IdentityList>(NewList({1}))}; },
        [](AddState& s) {
          s.g->add(s.list.get());
          s.list.release();
        },
        [](AddState& s) { EXPECT_EQ(s.g->noOfIdentityLists(), 0u); });
    EXPECT_GE(failures, 1);
  }
  EXPECT_EQ(LiveAllocations(), before);
}

}  // namespace
