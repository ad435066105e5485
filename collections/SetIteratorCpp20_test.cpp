// The handles in a C++20 program: they model the standard iterator concepts,
// and the range algorithms walk them.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ranges>

#include "Quarn/Collections.h"
#include "testing/CollectionsTesting.h"

namespace {

using Quarn::ConstSetIterator;
using Quarn::Identity;
using Quarn::IdentityList;
using quarn_test::Id;

#if defined(__cpp_lib_concepts)
static_assert(std::bidirectional_iterator<ConstSetIterator<Identity>>);
static_assert(std::bidirectional_iterator<ConstSetIterator<IdentityList*>>);
static_assert(std::sentinel_for<ConstSetIterator<Identity>, ConstSetIterator<Identity>>);
#endif

#if defined(__cpp_lib_ranges)
TEST(SetIteratorCpp20, RangeAlgorithmsWalkTheHandles) {
  Quarn::Owned<IdentityList> list(IdentityList::create());
  for (const int b : {0x80, 0x01, 0x7f}) list->add(Id(static_cast<unsigned char>(b)));
  const std::ranges::subrange members(list->begin(), list->end());
  EXPECT_EQ(std::ranges::distance(members), 3);
  const auto found = std::ranges::find(members, Id(0x7f));
  ASSERT_TRUE(found != list->end());
  EXPECT_EQ(*std::ranges::prev(found), Id(0x01));
  EXPECT_TRUE(std::ranges::find(members, Id(0x02)) == list->end());
  EXPECT_EQ(*std::ranges::max_element(members), Id(0x80));
}
#endif

}  // namespace
