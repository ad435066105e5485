// Not part of the interface: the allocator type of the containers' trees,
// which the public set type of ConstSetIterator names. Installed because that
// type names it; callers never use it. It holds one pointer to a node pool,
// an opaque type of the library, and every member that allocates calls into
// the library, so that what the pool does may change between releases.

#ifndef QUARN_INTERNAL_POOLALLOCATOR_H_
#define QUARN_INTERNAL_POOLALLOCATOR_H_

#include <cstddef>     // std::size_t
#include <functional>  // std::less, the order of the sets
#include <set>         // std::set, the ordered set every handle walks

#include "Quarn/Export.h"  // QUARN_EXPORT

namespace Quarn {
namespace internal {

// The pool of one tree's nodes, defined inside the library.
class NodePool;

// `count` blocks of `size` bytes each: from `pool` when it is not null and
// `count` is 1, otherwise from ::operator new. Throws std::bad_alloc.
QUARN_EXPORT void* AllocateNodes(NodePool* pool, std::size_t size, std::size_t count);
// Gives back blocks that AllocateNodes gave for the same pool and count.
QUARN_EXPORT void DeallocateNodes(NodePool* pool, void* blocks, std::size_t count) noexcept;

// The allocator of every container's trees. Intentionally copyable; copies
// share the pool. One made without a pool allocates from ::operator new.
template <class T>
class PoolAllocator {
 public:
  using value_type = T;

  PoolAllocator() noexcept = default;
  explicit PoolAllocator(NodePool* pool) noexcept : pool_(pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) noexcept : pool_(other.pool()) {}  // NOLINT

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(void*), "pool blocks are aligned for pointers only");
    return static_cast<T*>(AllocateNodes(pool_, sizeof(T), n));
  }
  void deallocate(T* p, std::size_t n) noexcept { DeallocateNodes(pool_, p, n); }

  NodePool* pool() const noexcept { return pool_; }

  template <class U>
  bool operator==(const PoolAllocator<U>& other) const noexcept {
    return pool_ == other.pool();
  }
  template <class U>
  bool operator!=(const PoolAllocator<U>& other) const noexcept {
    return pool_ != other.pool();
  }

 private:
  NodePool* pool_ = nullptr;
};

// The ordered set the library keeps for each element type that a
// ConstSetIterator walks.
template <class T>
struct OrderedSet {
  using type = std::set<T, std::less<T>, PoolAllocator<T>>;
};

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_POOLALLOCATOR_H_
