// The replaced global allocation functions behind LiveAllocations and
// FailingAllocation. They sit on malloc and free, so a sanitizer's checks of
// the heap still apply.

#include "testing/AllocationFailure.h"

#include <atomic>
#include <cstdlib>

namespace quarn_test {
namespace {

std::atomic<long> live{0};
std::atomic<long> made{0};
// Allocations that may still succeed before the one that fails; -1: none fails.
std::atomic<long> remaining{-1};

// A block of `size` bytes, or null when this allocation is the one to fail
// (or malloc has nothing).
void* Allocate(std::size_t size) noexcept {
  long left = remaining.load();
  while (left >= 0) {
    if (remaining.compare_exchange_weak(left, left - 1)) {
      if (left == 0) return nullptr;
      break;
    }
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block != nullptr) {
    ++live;
    ++made;
  }
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  --live;
  std::free(block);
}

}  // namespace

long LiveAllocations() { return live.load(); }
long AllocationsMade() { return made.load(); }

FailingAllocation::FailingAllocation(long allowed) { remaining.store(allowed); }
FailingAllocation::~FailingAllocation() { remaining.store(-1); }

}  // namespace quarn_test

void* operator new(std::size_t size) {
  void* block = quarn_test::Allocate(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return quarn_test::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return quarn_test::Allocate(size);
}
void operator delete(void* block) noexcept { quarn_test::Release(block); }
void operator delete[](void* block) noexcept { quarn_test::Release(block); }
void operator delete(void* block, std::size_t) noexcept { quarn_test::Release(block); }
void operator delete[](void* block, std::size_t) noexcept { quarn_test::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { quarn_test::Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  quarn_test::Release(block);
}
