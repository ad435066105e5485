// The replaced global allocation functions behind HeapCounter. They forward
// to malloc and free; counting costs one relaxed load while it is off.

#include "HeapCounter.h"

#include <malloc.h>  // malloc_usable_size

#include <atomic>
#include <cstdlib>
#include <new>

namespace quarn_bench {
namespace {

// The new operators at the end go through Allocate, which takes memory from malloc and, while
// `counting` is set, adds to three process-wide totals; the delete operators hand it back to free.
// A HeapCounter clears the totals and sets the flag, and Stop clears the flag and copies them.
// Since this state is shared, a second counter started meanwhile would reset the first one's
// totals.
std::atomic<bool> counting{false};
std::atomic<std::size_t> requestedBytes{0};
std::atomic<std::size_t> usableBytes{0};
std::atomic<std::size_t> blockCount{0};

void* Allocate(std::size_t size) {
  // malloc may return null for size 0, which would look like failure, so one byte is asked for;
  // the count still adds 0.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  if (counting.load(std::memory_order_relaxed)) {
    requestedBytes.fetch_add(size, std::memory_order_relaxed);
    usableBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed);
    blockCount.fetch_add(1, std::memory_order_relaxed);
  }
  return p;
}

}  // namespace

HeapCounter::HeapCounter() : running_(true) {
  requestedBytes.store(0);
  usableBytes.store(0);
  blockCount.store(0);
  // Switched on last, after the totals are cleared.
  counting.store(true);
}

HeapCounter::~HeapCounter() {
  // After Stop() the flag is left alone, as it may by then serve a later counter.
  if (running_) counting.store(false);
}

HeapCount HeapCounter::Stop() {
  counting.store(false);
  running_ = false;
  HeapCount count;
  count.requested = requestedBytes.load();
  count.usable = usableBytes.load();
  count.blocks = blockCount.load();
  return count;
}

}  // namespace quarn_bench

void* operator new(std::size_t size) { return quarn_bench::Allocate(size); }
void* operator new[](std::size_t size) { return quarn_bench::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Allocate reports failure by throwing, but this form must return null instead.
  try {
    return quarn_bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return quarn_bench::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
