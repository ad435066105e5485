// The allocation probe: this test program replaces the global allocation
// functions (the library's calls reach them too) to count live blocks and to
// fail one allocation on request.

#include "collections/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quarn_test {
namespace {

std::atomic<long> live{0};
std::atomic<long> allowed{-1};  // allocations that may still succeed; -1: all

void* Allocate(std::size_t size) {
  long left = allowed.load();
  while (left >= 0) {
    if (left == 0) return nullptr;
    if (allowed.compare_exchange_weak(left, left - 1)) break;
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) ++live;
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  --live;
  std::free(p);
}

}  // namespace

Quarn::Identity Id(unsigned char first, unsigned char last, unsigned char fill) {
  unsigned char key[16];
  std::memset(key, fill, sizeof key);
  key[0] = first;
  key[15] = last;
  return Quarn::Identity(key);
}

long LiveAllocations() { return live.load(); }

namespace detail {
void FailAllocationAfter(long n) { allowed.store(n); }
}  // namespace detail

}  // namespace quarn_test

void* operator new(std::size_t size) {
  void* p = quarn_test::Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return quarn_test::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return quarn_test::Allocate(size);
}
void operator delete(void* p) noexcept { quarn_test::Release(p); }
void operator delete[](void* p) noexcept { quarn_test::Release(p); }
void operator delete(void* p, std::size_t) noexcept { quarn_test::Release(p); }
void operator delete[](void* p, std::size_t) noexcept { quarn_test::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { quarn_test::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { quarn_test::Release(p); }
