// The replaced global operator new behind FailingAllocation.

#include "objects/AllocationFailure.h"

#include <cstdlib>  // std::malloc, std::free

namespace quarn_test {
namespace {

bool armed = false;
long remaining = 0;

}  // namespace

FailingAllocation::FailingAllocation(long allowed) {
  remaining = allowed;
  armed = true;
}

FailingAllocation::~FailingAllocation() { armed = false; }

}  // namespace quarn_test

void* operator new(std::size_t size) {
  using quarn_test::armed;
  using quarn_test::remaining;
  if (armed && remaining-- == 0) {
    armed = false;
    throw std::bad_alloc();
  }
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

// The array forms too: a runtime that replaces operator new itself (a
// sanitizer's) would otherwise keep its own.
void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
