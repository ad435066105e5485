// Test support: making the program's allocations fail on purpose.
//
// The test program that links AllocationFailure.cpp replaces the global
// operator new, so the library's allocations go through it too.

#ifndef QUARN_OBJECTS_ALLOCATIONFAILURE_H_
#define QUARN_OBJECTS_ALLOCATIONFAILURE_H_

#include <new>

namespace quarn_test {

// While an instance lives, the first `allowed` allocations succeed and the
// next one throws std::bad_alloc (later ones succeed again).
class FailingAllocation {
 public:
  explicit FailingAllocation(long allowed);
  ~FailingAllocation();
  FailingAllocation(const FailingAllocation&) = delete;
  FailingAllocation& operator=(const FailingAllocation&) = delete;
};

// Runs `operation` with its first allocation failing, then its second, and so
// on, calling `afterFailure` after each run that ended in std::bad_alloc,
// until a run completes. Returns the number of failed runs.
template <class Operation, class AfterFailure>
int FailEachAllocationOf(Operation operation, AfterFailure afterFailure) {
  for (long allowed = 0;; ++allowed) {
    try {
      FailingAllocation failing(allowed);
      operation();
      return static_cast<int>(allowed);
    } catch (const std::bad_alloc&) {
      afterFailure();
    }
  }
}

}  // namespace quarn_test

#endif  // QUARN_OBJECTS_ALLOCATIONFAILURE_H_
