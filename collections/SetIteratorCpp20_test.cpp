// The handles in a C++20 program: they model the standard iterator concepts,
// and the range algorithms walk them.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "Quarn/Collections.h"
#include "testing/Keys.h"

namespace {

using Quarn::ConstSetIterator;
using Quarn::Identity;
using Quarn::IdentityList;

#if defined(__cpp_lib_concepts)
static_assert(std::bidirectional_iterator<ConstSetIterator<Identity>>);
static_assert(std::bidirectional_iterator<ConstSetIterator<IdentityList*>>);
// A handle has to serve as its own end marker, since the range algorithms below take a begin and
// an end of this one type.
static_assert(std::sentinel_for<ConstSetIterator<Identity>, ConstSetIterator<Identity>>);
#endif

#if defined(__cpp_lib_ranges)
using quarn_test::Id;

TEST(SetIteratorCpp20, RangeAlgorithmsWalkTheHandles) {
  Quarn::Owned<IdentityList> list(IdentityList::create());
  // Added out of order on purpose: the walk goes 0x01, 0x7f, 0x80.
  for (const int b : {0x80, 0x01, 0x7f}) list->add(Id(static_cast<unsigned char>(b)));
  // Both handles must come from the same list, as ends of different lists never compare equal and
  // a walk would miss its stop.
  const auto begin = list->begin(), end = list->end();
  EXPECT_EQ(std::ranges::distance(begin, end), 3);
  const auto found = std::ranges::find(begin, end, Id(0x7f));
  ASSERT_TRUE(found != end);
  EXPECT_EQ(*std::ranges::prev(found), Id(0x01));
  EXPECT_TRUE(std::ranges::find(begin, end, Id(0x02)) == end);
  // Bytes order as unsigned: read as signed, 0x80 would be negative and 0x7f the largest.
  EXPECT_EQ(*std::ranges::max_element(begin, end), Id(0x80));
  EXPECT_TRUE(std::ranges::next(begin, end) == end);
}
#endif

}  // namespace
