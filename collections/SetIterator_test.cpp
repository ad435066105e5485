// Iterator handles, exercised through the containers that hand them out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "Quarn/Collections.h"
#include "testing/CollectionsTesting.h"

namespace {

using Quarn::ConstSetIterator;
using Quarn::Identity;
using Quarn::IdentityList;
using quarn_test::Id;
using quarn_test::Owned;
using Handle = ConstSetIterator<Identity>;

// What the standard algorithms read from std::iterator_traits.
template <class T>
constexpr bool HasBidirectionalTraits() {
  using Traits = std::iterator_traits<ConstSetIterator<T>>;
  return std::is_same_v<typename Traits::iterator_category, std::bidirectional_iterator_tag> &&
         std::is_same_v<typename Traits::value_type, T> &&
         std::is_same_v<typename Traits::reference, const T&> &&
         std::is_same_v<typename Traits::pointer, const T*> &&
         std::is_same_v<typename Traits::difference_type, std::ptrdiff_t> &&
         std::is_same_v<decltype(*std::declval<const ConstSetIterator<T>&>()), const T&> &&
         std::is_same_v<decltype(std::declval<const ConstSetIterator<T>&>().operator->()),
                        const T*>;
}
static_assert(HasBidirectionalTraits<Identity>());
static_assert(HasBidirectionalTraits<IdentityList*>());

// A list holding one identity per first byte given.
Owned<IdentityList> ListOf(const std::vector<unsigned char>& firsts) {
  Owned<IdentityList> list(IdentityList::create());
  for (unsigned char b : firsts) list->add(Id(b));
  return list;
}

TEST(SetIteratorTest, EmptyListWalksNothingAndStaysAtEndStepping) {
  Owned<IdentityList> list = ListOf({});
  EXPECT_TRUE(list->begin() == list->end());
  EXPECT_TRUE(quarn_test::WalkAll(*list).empty());
  Handle h = list->end();
  --h;
  EXPECT_TRUE(h == list->end());
}

TEST(SetIteratorTest, DefaultHandlesEqualEachOtherAndNoContainerPosition) {
  const Handle a, b;
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  for (const auto& firsts : {std::vector<unsigned char>{}, std::vector<unsigned char>{1, 2}}) {
    SCOPED_TRACE(firsts.size());
    Owned<IdentityList> list = ListOf(firsts);
    EXPECT_TRUE(a != list->begin());
    EXPECT_TRUE(a != list->end());
    EXPECT_FALSE(list->end() == a);
  }
}

TEST(SetIteratorTest, EndsOfEmptyListsOfDifferentListsDiffer) {
  Owned<IdentityList> one = ListOf({}), other = ListOf({});
  EXPECT_TRUE(one->end() != other->end());
  EXPECT_TRUE(one->end() == one->end());
}

// Steps from begin or end, '+' for ++ and '-' for --, and where they land:
// the first byte of the element reached, or -1 for the end position.
TEST(SetIteratorTest, SteppingAtBothEnds) {
  struct Case {
    const char* name;
    std::vector<unsigned char> members;
    bool fromEnd;
    std::string steps;
    int lands;
  };
  const Case cases[] = {
      {"back from end gives last", {3, 1, 2}, true, "-", 3},
      {"back twice from end", {3, 1, 2}, true, "--", 2},
      {"back from begin gives end", {3, 1, 2}, false, "-", -1},
      {"back from begin of one element gives end", {5}, false, "-", -1},
      {"back through begin wraps to end, then last", {1, 2}, true, "----", 2},
      {"forward from last gives end", {1, 2}, false, "++", -1},
      {"back from end of empty stays end", {}, true, "--", -1},
      {"forward then back returns", {1, 2, 3}, false, "++-", 2},
      {"back from end then forward returns to end", {1, 2}, true, "-+", -1},
      {"forward from end stays at end", {1, 2}, true, "+", -1},
      {"forward from end of empty stays end", {}, true, "++", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Owned<IdentityList> list = ListOf(c.members);
    Handle h = c.fromEnd ? list->end() : list->begin();
    for (char step : c.steps) {
      if (step == '+') {
        ++h;
      } else {
        --h;
      }
    }
    if (c.lands < 0) {
      EXPECT_TRUE(h == list->end());
    } else {
      ASSERT_TRUE(h != list->end());
      EXPECT_EQ(*h, Id(static_cast<unsigned char>(c.lands)));
    }
  }
}

TEST(SetIteratorTest, PostfixFormsReturnTheOldPosition) {
  Owned<IdentityList> list = ListOf({1, 2, 3});
  Handle h = list->begin();
  Handle old = h++;
  EXPECT_EQ(*old, Id(1));
  EXPECT_EQ(*h, Id(2));
  Handle before = h--;
  EXPECT_EQ(*before, Id(2));
  EXPECT_EQ(*h, Id(1));
  Handle atEnd = list->end();
  const Handle wasEnd = atEnd--;
  EXPECT_TRUE(wasEnd == list->end());
  EXPECT_EQ(*atEnd, Id(3));
}

TEST(SetIteratorTest, CopiesAndAssignedHandlesMoveIndependently) {
  Owned<IdentityList> list = ListOf({1, 2, 3});
  Handle original = list->begin();
  Handle copy(original);
  ++copy;
  EXPECT_EQ(*original, Id(1));
  EXPECT_EQ(*copy, Id(2));

  Handle assigned;
  assigned = copy;
  ++assigned;
  EXPECT_EQ(*copy, Id(2));
  EXPECT_EQ(*assigned, Id(3));
}

TEST(SetIteratorTest, HandleStaysOnItsElementWhileOthersComeAndGo) {
  Owned<IdentityList> list = ListOf({0x10, 0x20, 0x40});
  Handle h = list->begin();
  ++h;  // at 0x20
  list->add(Id(0x30));
  list->remove(Id(0x10));
  list->add(Id(0x05));
  for (int i = 0; i < 100; ++i) list->add(Id(static_cast<unsigned char>(0x80 + i)));
  ASSERT_EQ(*h, Id(0x20));
  Handle next = h;
  ++next;
  EXPECT_EQ(*next, Id(0x30));  // sees the element added after it was taken
  --h;
  EXPECT_EQ(*h, Id(0x05));
  --h;
  EXPECT_TRUE(h == list->end());
}

// A walk reads the next members ahead of the handle; a change to the list
// between two steps of one handle must still show in its next step, at
// every point of a walk: a member added just after the handle is the next
// one, a member removed just after it is skipped (and never read), and
// walking on reaches every member the list then holds, then the end.
TEST(SetIteratorTest, AWalkingHandleSeesEveryChangeBetweenItsSteps) {
  // The member changed, as its first byte past the handle's, and where the
  // rest of the walk (from the handle on) gains or loses it.
  const struct {
    const char* name;
    bool add;
    unsigned past;
    std::size_t inRest;
  } changes[] = {{"add the next", true, 1, 1},
                 {"remove the next", false, 2, 1},
                 {"add one far ahead", true, 7, 4},
                 {"remove one far ahead", false, 6, 3}};
  for (const auto& change : changes) {
    for (unsigned steps = 0; steps < 40; ++steps) {
      SCOPED_TRACE(std::string(change.name) + " after " + std::to_string(steps) + " steps");
      // Even first bytes 0, 2, ..., 98: room for an odd one between any two.
      std::vector<unsigned char> firsts;
      for (unsigned char b = 0; b < 100; b += 2) firsts.push_back(b);
      Owned<IdentityList> list = ListOf(firsts);
      Handle h = list->begin();
      for (unsigned i = 0; i < steps; ++i) ++h;
      const auto changed = static_cast<unsigned char>(2 * steps + change.past);
      std::vector<unsigned char> expected(firsts.begin(), firsts.begin() + steps);
      std::vector<unsigned char> rest(firsts.begin() + steps, firsts.end());
      if (change.add) {
        ASSERT_TRUE(list->add(Id(changed)));
        rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(change.inRest), changed);
      } else {
        ASSERT_TRUE(list->remove(Id(changed)));
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(change.inRest));
      }
      expected.insert(expected.end(), rest.begin(), rest.end());
      std::vector<Identity> walked(steps);
      for (unsigned i = 0; i < steps; ++i) walked[i] = Id(firsts[i]);
      for (; h != list->end(); ++h) walked.push_back(*h);
      std::vector<Identity> wanted;
      for (unsigned char b : expected) wanted.push_back(Id(b));
      EXPECT_EQ(walked, wanted);
    }
  }
}

// A walk's handle moves through the members it read ahead without the
// library; wherever it stands, a copy, an assignment, a comparison, a
// postfix step and a step back start from that member, not from where the
// reading ahead began.
TEST(SetIteratorTest, AWalkingHandleIsWhereverItsStepsLeftIt) {
  std::vector<unsigned char> firsts;
  for (unsigned char b = 1; b <= 100; ++b) firsts.push_back(b);
  Owned<IdentityList> list = ListOf(firsts);
  Handle h = list->begin();
  Handle assigned = list->end();
  for (unsigned char b = 1; b <= 100; ++b, ++h) {
    SCOPED_TRACE(static_cast<int>(b));
    ASSERT_EQ(*h, Id(b));
    Handle copy = h;
    assigned = h;
    EXPECT_TRUE(copy == h && h == copy && assigned == h);
    EXPECT_EQ(*assigned, Id(b));
    Handle back = h;
    --back;
    EXPECT_TRUE(b == 1 ? back == list->end() : *back == Id(static_cast<unsigned char>(b - 1)));
    EXPECT_FALSE(back == h);
    Handle old = copy++;
    EXPECT_TRUE(old == h);
    EXPECT_TRUE(b == 100 ? copy == list->end() : *copy == Id(static_cast<unsigned char>(b + 1)));
  }
  EXPECT_TRUE(h == list->end());
}

TEST(SetIteratorTest, EndAndSingularHandlesReadAsTheNullIdentity) {
  Owned<IdentityList> list = ListOf({1});
  Handle end = list->end();
  Handle singular;
  EXPECT_TRUE(end->isNull());
  EXPECT_TRUE((*singular).isNull());
  ++singular;  // stepping a singular handle leaves it singular
  --singular;
  EXPECT_TRUE(singular == Handle());
}

TEST(SetIteratorTest, HandleOutlivesItsContainer) {
  IdentityList* list = IdentityList::create();
  list->add(Id(1));
  Handle h = list->begin();
  list->destroy();
  Owned<IdentityList> other = ListOf({7});
  h = other->begin();
  EXPECT_EQ(*h, Id(7));
}

TEST(SetIteratorTest, PostfixStepThatCannotAllocateLeavesTheHandle) {
  Owned<IdentityList> list = ListOf({1, 2});
  struct State {
    Handle h;
  };
  const int failures = quarn_test::FailEachAllocation(
      [&] { return State{list->begin()}; },
      [](State& s) { s.h++; },
      [&](State& s) { EXPECT_EQ(*s.h, Id(1)); });
  EXPECT_GE(failures, 1);
}

// A handle made from a raw position in a set it does not know (the public
// constructor): it reads and steps both ways through that set, equals a
// handle at the same raw position only, and never a container's handle or a
// singular one.
TEST(SetIteratorTest, HandleAtARawPositionWalksAndComparesByPosition) {
  Handle::Set set;
  for (const int b : {4, 2, 8, 6}) set.insert(Id(static_cast<unsigned char>(b)));
  const Handle::Iterator second = std::next(set.begin());
  Handle h(&second);
  EXPECT_EQ(*h, Id(4));
  EXPECT_FALSE(h->isNull());
  Handle old = h++;
  EXPECT_EQ(*old, Id(4));
  EXPECT_EQ(*h, Id(6));
  --h;
  EXPECT_EQ(*h, Id(4));
  Handle back = h--;
  EXPECT_EQ(*back, Id(4));
  EXPECT_EQ(*h, Id(2));
  const Handle::Iterator first = set.begin();
  EXPECT_TRUE(h == Handle(&first));
  EXPECT_TRUE(h != Handle(&second));
  EXPECT_TRUE(h != Handle());
  Owned<IdentityList> list = ListOf({2, 4, 6, 8});
  EXPECT_TRUE(h != list->begin());
  EXPECT_TRUE(list->begin() != h);
}

// A handle made from a raw iterator reads and steps as that iterator does:
// a walk from a raw begin reaches the raw end, and a raw end steps back to
// the last element. (Reading it at the end, stepping it forward from there,
// and stepping it back from the first element or from an empty set's end are
// outside its contract: no standard library tells an end position from an
// iterator alone.)
TEST(SetIteratorTest, HandleAtARawEndIsReachedAndStepsBackToTheLastElement) {
  for (const std::vector<int>& members : {std::vector<int>{5}, std::vector<int>{3, 9, 1}}) {
    SCOPED_TRACE(members.size());
    Handle::Set set;
    for (const int b : members) set.insert(Id(static_cast<unsigned char>(b)));
    const Handle::Iterator first = set.begin(), end = set.end();
    const Handle atEnd(&end);
    std::vector<Identity> walked;
    for (Handle h(&first); h != atEnd; ++h) walked.push_back(*h);
    EXPECT_EQ(walked, std::vector<Identity>(set.begin(), set.end()));
    Handle h(atEnd);
    const Handle old = h--;
    EXPECT_TRUE(old == atEnd);
    EXPECT_EQ(*h, *set.rbegin());
    EXPECT_TRUE(h != atEnd);
    ++h;
    EXPECT_TRUE(h == atEnd);
  }
}

// The standard algorithms over a container's handles: std::distance counts
// the members, std::find finds one or answers end(), std::next and
// std::prev land where stepping would.
TEST(SetIteratorTest, StandardAlgorithmsWalkTheHandles) {
  struct Case {
    std::vector<unsigned char> members;
    unsigned char present;  // a member to find (unused when empty)
  };
  const Case cases[] = {{{}, 0}, {{7}, 7}, {{0x80, 0x01, 0x7f, 0x40}, 0x7f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members.size());
    Owned<IdentityList> list = ListOf(c.members);
    const Handle begin = list->begin(), end = list->end();
    const auto n = static_cast<std::ptrdiff_t>(c.members.size());
    EXPECT_EQ(std::distance(begin, end), n);
    EXPECT_TRUE(std::find(begin, end, Id(0x33)) == end);
    EXPECT_TRUE(std::next(begin, n) == end);
    if (n == 0) continue;
    const Handle found = std::find(begin, end, Id(c.present));
    ASSERT_TRUE(found != end);
    EXPECT_EQ(*found, Id(c.present));
    const std::vector<unsigned char> sorted = [&] {
      std::vector<unsigned char> v = c.members;
      std::sort(v.begin(), v.end());
      return v;
    }();
    const auto at = std::find(sorted.begin(), sorted.end(), c.present) - sorted.begin();
    EXPECT_EQ(std::distance(begin, found), at);
    EXPECT_EQ(*std::prev(end), Id(sorted.back()));
    EXPECT_TRUE(std::prev(end, n) == begin);
    EXPECT_EQ(*std::next(begin, n - 1), Id(sorted.back()));
    // The const forms read through a const handle.
    EXPECT_EQ(begin->isNull(), false);
    EXPECT_EQ(*begin, Id(sorted.front()));
  }
}

// Grouping handles step back with the postfix form too: old position out,
// this one a member earlier.
TEST(SetIteratorTest, GroupingHandlesStepBackWithThePostfixForm) {
  Owned<Quarn::Grouping> grouping(Quarn::Grouping::create());
  grouping->add(IdentityList::create());
  grouping->add(IdentityList::create());
  ConstSetIterator<IdentityList*> h = grouping->end();
  const ConstSetIterator<IdentityList*> wasEnd = h--;
  EXPECT_TRUE(wasEnd == grouping->end());
  IdentityList* const last = *h;
  ConstSetIterator<IdentityList*> wasLast = h--;
  EXPECT_EQ(last, *wasLast);
  EXPECT_TRUE(h == grouping->begin());
  EXPECT_LT(*h, last);
  h--;
  EXPECT_TRUE(h == grouping->end());
  EXPECT_EQ(nullptr, *h);
}

}  // namespace
