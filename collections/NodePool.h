// The node pool behind every container's trees: the blocks that
// Quarn/internal/PoolAllocator.h's allocator takes for single nodes.

#ifndef QUARN_COLLECTIONS_NODEPOOL_H_
#define QUARN_COLLECTIONS_NODEPOOL_H_

#include <cstddef>     // std::size_t
#include <cstdint>     // the slabs' counts
#include <functional>  // std::less for addresses
#include <new>         // ::operator new for single blocks

#include "Quarn/internal/PoolAllocator.h"  // the allocator, OrderedSet

namespace Quarn {
namespace internal {

// A pool of equally sized blocks for one tree's nodes. Not thread-safe: it
// belongs to one container.
//
// Memory follows the number of live nodes at every size:
// - While the tree is small (up to kSmallNodes nodes), every node is a
//   single block from ::operator new, as in a tree without a pool.
// - Beyond that, nodes come from slabs. A new slab is sized from the blocks
//   the pool holds already, so that its unused blocks never cost more than
//   half of what the filled slabs saved against single blocks (each saves the
//   allocator's per-block header and rounding); slabs grow by a small factor
//   up to kMaxSlabBytes.
// - A slab is released as soon as it holds no live node. At most one such
//   slab is kept as a spare, and only while it is small against the nodes
//   that the other slabs still hold (not against their room, which random
//   removal may leave mostly empty). Removing nodes in the order they were
//   added therefore returns their memory; removing them at random leaves
//   slabs that still hold a live node, and those stay until their last node
//   goes.
// - The pool tells its own blocks from single ones by address: its slabs are
//   listed by address in a directory, searched by bisection.
// - A copy of a tree into an empty pool (announced with Expect) goes into
//   slabs of just the size it needs.
// Allocate gives the strong guarantee: on std::bad_alloc the pool is as it
// was. Deallocate never throws (it may shrink the directory, and skips that
// when memory is short).
class NodePool {
 public:
  NodePool() noexcept : singles_(0) {}
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() { ReleaseAll(); }

  // Nodes held as single blocks before the pool takes slabs.
  static constexpr std::size_t kSmallNodes = 128;
  // The largest slab, header included.
  static constexpr std::size_t kMaxSlabBytes = 65536 - 64;

  // A block of `size` bytes. Every call of one pool passes the same size.
  void* Allocate(std::size_t size) {
    if (control_ != nullptr && open_ != nullptr) {
      Slab* slab = open_;
      void* block;
      if (slab->free != nullptr) {
        block = slab->free;
        slab->free = slab->free->next;
      } else {
        block = slab->Blocks() + std::size_t{slab->carved++} * BlockSize(size);
      }
      ++slab->live;
      if (slab->Full()) open_ = slab->nextOpen;
      return block;
    }
    return AllocateSlow(size);
  }

  // Returns a block that Allocate gave.
  void Deallocate(void* p) noexcept {
    const std::size_t at = control_ == nullptr ? kNone : control_->Find(p);
    if (at == kNone) {
      ::operator delete(p);
      --Singles();
      return;
    }
    Slab* slab = control_->Slabs()[at];
    const bool wasFull = slab->Full();
    FreeBlock* block = static_cast<FreeBlock*>(p);
    block->next = slab->free;
    slab->free = block;
    if (--slab->live == 0) {
      Retire(at, wasFull);
    } else if (wasFull) {
      slab->nextOpen = open_;
      open_ = slab;
    }
  }

  // Announces that `count` nodes are about to be allocated (a tree copied
  // into an empty pool), so that they go into slabs just large enough for
  // them. A count a small tree holds changes nothing.
  void Expect(std::size_t count);

  // What the pool holds, for tests and measurements: single blocks, slabs,
  // blocks in slabs, and whether a spare slab is kept.
  struct Census {
    std::size_t singles, slabs, slabBlocks;
    bool spare;
  };
  Census Count() const noexcept {
    if (control_ == nullptr) return Census{singles_, 0, 0, false};
    return Census{control_->singles, control_->count, control_->capacity,
                  control_->spare != nullptr};
  }
  // True when `p` lies in one of the pool's slabs.
  bool Owns(const void* p) const noexcept { return control_ != nullptr && control_->Find(p) != kNone; }

  // The count of single nodes given out and given back: every insertion
  // into the pool's tree and every removal from it changes it, so a handle
  // that read the tree's order ahead can tell whether that order still holds.
  const std::uint64_t* Changes() const noexcept { return &changes_; }
  void Changed() noexcept { ++changes_; }

 private:
  std::uint64_t changes_ = 0;

  struct FreeBlock {
    FreeBlock* next;
  };
  // Each slab starts with this header; its blocks follow it.
  struct Slab {
    FreeBlock* free;     // blocks given back, to be reused first
    Slab* nextOpen;      // the next slab with room, while this one has room
    std::uint32_t live;  // blocks in use
    std::uint16_t blocks;  // blocks the slab holds
    std::uint16_t carved;  // blocks handed out at least once
    unsigned char* Blocks() noexcept { return reinterpret_cast<unsigned char*>(this + 1); }
    bool Full() const noexcept { return free == nullptr && carved == blocks; }
  };
  // The directory of the slabs, made with the first slab and released with
  // the last: this header, then `room` slab pointers in ascending address.
  struct Control {
    Slab* spare;            // an empty slab kept for reuse, or null
    std::size_t singles;    // live single blocks
    std::size_t capacity;   // blocks in the listed slabs
    std::size_t blockSize;  // bytes per block
    std::size_t expected;   // blocks that Expect announced and no slab holds yet
    std::uint32_t count;    // slabs listed
    std::uint32_t room;     // slabs the directory can list
    Slab** Slabs() noexcept { return reinterpret_cast<Slab**>(this + 1); }
    Slab* const* Slabs() const noexcept { return reinterpret_cast<Slab* const*>(this + 1); }
    // The index of the slab that holds `p`, or kNone.
    std::size_t Find(const void* p) const noexcept;
  };
  static constexpr std::size_t kScan = 16;  // slabs counted without bisection
  static_assert(sizeof(Slab) % alignof(void*) == 0, "blocks follow the header aligned");
  static_assert(sizeof(Control) % alignof(void*) == 0, "the slab list follows the header aligned");
  static constexpr std::size_t kNone = ~std::size_t{0};
  static constexpr std::uint32_t kFirstRoom = 2;

  static std::size_t BlockSize(std::size_t size) noexcept {
    const std::size_t align = alignof(FreeBlock);
    const std::size_t bytes = size < sizeof(FreeBlock) ? sizeof(FreeBlock) : size;
    return (bytes + align - 1) / align * align;
  }
  // What a single block saves against ::operator new, which in a typical
  // allocator adds a word of header and rounds up to 16 bytes.
  static std::size_t Saving(std::size_t blockSize) noexcept {
    return (blockSize + sizeof(void*) + 15) / 16 * 16 - blockSize;
  }
  // The blocks of the next slab, for a pool that holds `capacity` blocks.
  static std::size_t NextSlabBlocks(std::size_t capacity, std::size_t blockSize) noexcept {
    const std::size_t saving = Saving(blockSize);
    const std::size_t least = saving >= 16 ? 4 : 8;  // a slab saves more than its header costs
    const std::size_t most = MostBlocks(blockSize);
    std::size_t blocks = capacity * saving / (2 * blockSize);
    if (blocks < least) blocks = least;
    return blocks < most ? blocks : most;
  }

  static std::size_t MostBlocks(std::size_t blockSize) noexcept {
    return (kMaxSlabBytes - sizeof(Slab)) / blockSize;
  }

  std::size_t& Singles() noexcept { return control_ == nullptr ? singles_ : control_->singles; }

  static Control* MakeControl(std::uint32_t room);
  static Slab* MakeSlab(std::size_t blocks, std::size_t blockSize);

  // Allocate when no open slab has room: a single block, or a new slab.
  void* AllocateSlow(std::size_t size);

  // Releases the slab at `at`, which has just lost its last live node; it
  // was not on the list of open slabs when `wasFull`.
  void Retire(std::size_t at, bool wasFull) noexcept;
  // Releases every slab and the directory (the single blocks are the tree's
  // to give back).
  void ReleaseAll() noexcept;

  // While control_ is null the pool holds single blocks only and counts them
  // in singles_; otherwise open_ heads the list of slabs with room (null when
  // every slab is full) and control_ counts the single blocks.
  union {
    Slab* open_;
    std::size_t singles_;
  };
  Control* control_ = nullptr;
};

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_COLLECTIONS_NODEPOOL_H_
