// Time-ordered keys allocate nothing, in a program whose global allocation
// functions count every allocation.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <thread>

#include "testing/AllocationFailure.h"

namespace {

using Quarn::Identity;

// A thread's first time-ordered key (its buffer of random bytes filled) and
// the keys after it allocate nothing.
TEST(IdentityKindsAllocation, TimeOrderedAllocatesNothingOnAFreshThread) {
  long allocations = -1;
  std::thread([&allocations] {
    const long before = quarn_test::AllocationsMade();
    for (int i = 0; i < 10000; ++i) Identity::timeOrdered();
    allocations = quarn_test::AllocationsMade() - before;
  }).join();
  EXPECT_EQ(allocations, 0);
}

}  // namespace
