// Not part of the interface: the node pool and the allocator behind every
// container's trees. Installed because the containers' inline members use
// them; callers never name them, and they may change between releases as
// long as the ABI of the public types holds.

#ifndef QUARN_INTERNAL_NODEPOOL_H_
#define QUARN_INTERNAL_NODEPOOL_H_

#include <cstddef>     // std::size_t for the allocator interface
#include <functional>  // std::less for the ordered sets
#include <new>         // ::operator new for the node pool
#include <set>         // std::set, the ordered set every handle walks

namespace Quarn {
namespace internal {

// A pool of equally sized blocks for one container's tree nodes. Blocks are
// carved from slabs that grow geometrically and return to a free list when a
// node is released; all slabs are freed when the pool is destroyed or holds
// no live node. Not thread-safe: it belongs to one container.
class NodePool {
 public:
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() { ReleaseSlabs(); }

  // A block of `size` bytes. Every call of one pool passes the same size.
  void* Allocate(std::size_t size) {
    if (free_ != nullptr) {
      FreeBlock* block = free_;
      free_ = block->next;
      ++live_;
      return block;
    }
    if (cursor_ == limit_) Grow(size);
    void* block = cursor_;
    cursor_ += blockSize_;
    ++live_;
    return block;
  }

  // Returns a block that Allocate gave.
  void Deallocate(void* p) {
    FreeBlock* block = static_cast<FreeBlock*>(p);
    block->next = free_;
    free_ = block;
    if (--live_ == 0) ReleaseSlabs();
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  // Each slab starts with this header; blocks follow it.
  struct alignas(16) Slab {
    Slab* next;
  };
  static constexpr std::size_t kFirstSlabBlocks = 16;
  static constexpr std::size_t kMaxSlabBlocks = 2048;

  void Grow(std::size_t size) {
    if (blockSize_ == 0) {
      const std::size_t align = alignof(FreeBlock);
      blockSize_ = (size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size);
      blockSize_ = (blockSize_ + align - 1) / align * align;
    }
    const std::size_t blocks = nextSlabBlocks_;
    // May throw std::bad_alloc; the pool is unchanged then.
    Slab* slab = static_cast<Slab*>(::operator new(sizeof(Slab) + blocks * blockSize_));
    slab->next = slabs_;
    slabs_ = slab;
    cursor_ = reinterpret_cast<unsigned char*>(slab + 1);
    limit_ = cursor_ + blocks * blockSize_;
    if (nextSlabBlocks_ < kMaxSlabBlocks) nextSlabBlocks_ *= 2;
  }

  void ReleaseSlabs() {
    while (slabs_ != nullptr) {
      Slab* next = slabs_->next;
      ::operator delete(slabs_);
      slabs_ = next;
    }
    free_ = nullptr;
    cursor_ = limit_ = nullptr;
    nextSlabBlocks_ = kFirstSlabBlocks;
  }

  FreeBlock* free_ = nullptr;
  unsigned char* cursor_ = nullptr;
  unsigned char* limit_ = nullptr;
  Slab* slabs_ = nullptr;
  std::size_t blockSize_ = 0;
  std::size_t live_ = 0;
  std::size_t nextSlabBlocks_ = kFirstSlabBlocks;
};

// The allocator of every container's trees: single nodes come from the
// container's NodePool, anything else (and everything, for an allocator made
// without a pool) from ::operator new. Intentionally copyable; copies share
// the pool.
template <class T>
class PoolAllocator {
 public:
  using value_type = T;

  PoolAllocator() noexcept = default;
  explicit PoolAllocator(NodePool* pool) noexcept : pool_(pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) noexcept : pool_(other.pool()) {}  // NOLINT

  T* allocate(std::size_t n) {
    if (pool_ != nullptr && n == 1) return static_cast<T*>(pool_->Allocate(sizeof(T)));
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (pool_ != nullptr && n == 1) {
      pool_->Deallocate(p);
    } else {
      ::operator delete(p);
    }
  }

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

#endif  // QUARN_INTERNAL_NODEPOOL_H_
