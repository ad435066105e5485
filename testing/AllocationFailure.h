// Test support: counting the program's live allocations and making chosen
// allocations fail.
//
// A test program that links the quarn_test_allocation library replaces the
// global allocation functions, so the library's own allocations (from the
// shared library too) go through them. Nothing here is part of Quarn.Base.

#ifndef QUARN_TESTING_ALLOCATIONFAILURE_H_
#define QUARN_TESTING_ALLOCATIONFAILURE_H_

#include <new>

namespace quarn_test {

// Blocks from the global operator new (all forms) not yet released.
long LiveAllocations();

// Every global allocation made since the program started.
long AllocationsMade();

// While an instance lives, the first `allowed` allocations succeed and the
// next one throws std::bad_alloc (the nothrow forms return null); later
// allocations succeed again. Instances do not nest.
class FailingAllocation {
 public:
  explicit FailingAllocation(long allowed);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// Runs `attempt(state)` with its first allocation failing, then its second,
// and so on, until an attempt runs through. `prepare()` makes a fresh state
// for each attempt (no allocation fails in it); after each attempt that ended
// in std::bad_alloc `check(state)` judges what the attempt left, and
// `succeeded(state)` judges the attempt that ran through; no allocation fails
// in either. Returns the number of failed attempts, that is, the allocation
// points the operation has.
template <class Prepare, class Attempt, class Check, class Succeeded>
int FailEachAllocation(Prepare prepare, Attempt attempt, Check check, Succeeded succeeded) {
  for (long allowed = 0;; ++allowed) {
    auto state = prepare();
    bool failed = false;
    {
      FailingAllocation failing(allowed);
      try {
        attempt(state);
      } catch (const std::bad_alloc&) {
        failed = true;
      }
    }
    if (!failed) {
      succeeded(state);
      return static_cast<int>(allowed);
    }
    check(state);
  }
}

template <class Prepare, class Attempt, class Check>
int FailEachAllocation(Prepare prepare, Attempt attempt, Check check) {
  return FailEachAllocation(prepare, attempt, check, [](auto&) {});
}

// The same without a state: runs `operation()` with its n-th allocation
// failing for n = 0, 1, ... and calls `afterFailure()` after each failed run.
template <class Operation, class AfterFailure>
int FailEachAllocationOf(Operation operation, AfterFailure afterFailure) {
  return FailEachAllocation([] { return 0; }, [&](int&) { operation(); },
                            [&](int&) { afterFailure(); });
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_ALLOCATIONFAILURE_H_
