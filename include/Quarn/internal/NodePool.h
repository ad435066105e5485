// Not part of the interface: the node pool and the allocator behind every
// container's trees. Installed because the containers' inline members use
// them; callers never name them, and they may change between releases as
// long as the ABI of the public types holds.

#ifndef QUARN_INTERNAL_NODEPOOL_H_
#define QUARN_INTERNAL_NODEPOOL_H_

#include <cstddef>     // std::size_t for the allocator interface
#include <cstdint>     // the slabs' counts
#include <cstring>     // std::memcpy, std::memmove for the slab directory
#include <functional>  // std::less for the ordered sets and for addresses
#include <new>         // ::operator new for the node pool
#include <set>         // std::set, the ordered set every handle walks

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
//   slab is kept as a spare, and only while it is small against what the
//   pool still holds. Removing nodes in the order they were added therefore
//   returns their memory; removing them at random leaves slabs that still
//   hold a live node, and those stay until their last node goes.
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
  void Expect(std::size_t count) {
    if (control_ != nullptr || singles_ != 0 || count <= kSmallNodes) return;
    Control* control = MakeControl(kFirstRoom);
    *control = Control{nullptr, 0, 0, 0, count, 0, kFirstRoom};
    control_ = control;
    open_ = nullptr;
  }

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

 private:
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
    std::size_t Find(const void* p) const noexcept {
      // Bisection down to a few slabs, then a count of the slabs that start
      // at or below p, which needs no branch on the data.
      const std::less<const void*> below;
      Slab* const* slabs = Slabs();
      std::size_t low = 0, n = count;
      while (n > kScan) {
        const std::size_t half = n / 2;
        if (!below(p, slabs[low + half])) low += half;
        n -= half;
      }
      std::size_t at = low;
      for (std::size_t i = 0; i < n; ++i) at += below(p, slabs[low + i]) ? 0 : 1;
      if (at == 0) return kNone;
      Slab* slab = slabs[at - 1];
      return below(p, slab->Blocks() + std::size_t{slab->blocks} * blockSize) ? at - 1 : kNone;
    }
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

  static Control* MakeControl(std::uint32_t room) {
    return static_cast<Control*>(::operator new(sizeof(Control) + room * sizeof(Slab*)));
  }

  static Slab* MakeSlab(std::size_t blocks, std::size_t blockSize) {
    Slab* slab = static_cast<Slab*>(::operator new(sizeof(Slab) + blocks * blockSize));
    slab->blocks = static_cast<std::uint16_t>(blocks);
    return slab;
  }

  void* AllocateSlow(std::size_t size) {
    if (control_ == nullptr && singles_ < kSmallNodes) {
      void* block = ::operator new(size);
      ++singles_;
      return block;
    }
    const std::size_t blockSize = BlockSize(size);
    // Everything that may throw comes first: the slab, then the directory.
    Slab* spare = control_ == nullptr ? nullptr : control_->spare;
    const std::size_t capacity = control_ == nullptr ? 0 : control_->capacity;
    const std::size_t expected = control_ == nullptr ? 0 : control_->expected;
    std::size_t blocks = NextSlabBlocks(capacity, blockSize);
    if (expected != 0) blocks = expected < MostBlocks(blockSize) ? expected : MostBlocks(blockSize);
    Slab* slab = spare != nullptr && expected == 0 ? spare : MakeSlab(blocks, blockSize);
    Control* control = control_;
    if (control == nullptr || control->count == control->room) {
      try {
        control = MakeControl(control == nullptr ? kFirstRoom : control->room * 2);
      } catch (...) {
        if (slab != spare) ::operator delete(slab);
        throw;
      }
      if (control_ == nullptr) {
        *control = Control{nullptr, singles_, 0, blockSize, 0, 0, kFirstRoom};
      } else {
        *control = *control_;
        control->room *= 2;
        std::memcpy(control->Slabs(), control_->Slabs(), control_->count * sizeof(Slab*));
        ::operator delete(control_);
      }
      control_ = control;
      open_ = nullptr;
    }
    if (slab == spare) control->spare = nullptr;
    control->blockSize = blockSize;
    control->expected = expected - (expected < slab->blocks ? expected : slab->blocks);
    // List the slab in address order.
    Slab** slabs = control->Slabs();
    std::size_t at = control->count;
    const std::less<const void*> below;
    while (at > 0 && below(slab, slabs[at - 1])) {
      slabs[at] = slabs[at - 1];
      --at;
    }
    slabs[at] = slab;
    ++control->count;
    control->capacity += slab->blocks;
    slab->free = nullptr;
    slab->live = 1;
    slab->carved = 1;
    slab->nextOpen = nullptr;
    if (!slab->Full()) open_ = slab;
    return slab->Blocks();
  }

  // Releases the slab at `at`, which has just lost its last live node; it
  // was not on the list of open slabs when `wasFull`.
  void Retire(std::size_t at, bool wasFull) noexcept {
    Control& control = *control_;
    Slab** slabs = control.Slabs();
    Slab* slab = slabs[at];
    if (!wasFull) {
      Slab** link = &open_;
      while (*link != slab) link = &(*link)->nextOpen;
      *link = slab->nextOpen;
    }
    std::memmove(slabs + at, slabs + at + 1, (control.count - at - 1) * sizeof(Slab*));
    --control.count;
    control.capacity -= slab->blocks;
    if (control.count == 0) {
      // The last slab: back to single blocks.
      ::operator delete(slab);
      if (control.spare != nullptr) ::operator delete(control.spare);
      const std::size_t singles = control.singles;
      ::operator delete(control_);
      control_ = nullptr;
      singles_ = singles;
      return;
    }
    // The slab just emptied becomes the spare, and is kept only while it is
    // small against what the pool holds.
    if (control.spare != nullptr) ::operator delete(control.spare);
    control.spare = slab;
    if (control.capacity < 4 * std::size_t{slab->blocks}) {
      ::operator delete(control.spare);
      control.spare = nullptr;
    }
    // A directory four times too large is halved, if memory allows.
    if (control.room > kFirstRoom && 4 * control.count <= control.room) {
      const std::uint32_t room = control.room / 2;
      void* smaller = ::operator new(sizeof(Control) + room * sizeof(Slab*), std::nothrow);
      if (smaller != nullptr) {
        Control* fresh = static_cast<Control*>(smaller);
        *fresh = control;
        fresh->room = room;
        std::memcpy(fresh->Slabs(), control.Slabs(), control.count * sizeof(Slab*));
        ::operator delete(control_);
        control_ = fresh;
      }
    }
  }

  void ReleaseAll() noexcept {
    if (control_ == nullptr) return;
    for (std::uint32_t i = 0; i < control_->count; ++i) ::operator delete(control_->Slabs()[i]);
    if (control_->spare != nullptr) ::operator delete(control_->spare);
    ::operator delete(control_);
    control_ = nullptr;
    singles_ = 0;
  }

  // While control_ is null the pool holds single blocks only and counts them
  // in singles_; otherwise open_ heads the list of slabs with room (null when
  // every slab is full) and control_ counts the single blocks.
  union {
    Slab* open_;
    std::size_t singles_;
  };
  Control* control_ = nullptr;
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
    static_assert(alignof(T) <= alignof(void*), "pool blocks are aligned for pointers only");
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

// True when `position` is the end of an empty set, which has nothing to step
// back to. With libstdc++ the end of a tree is its header node, whose parent
// is the root: null exactly when the tree is empty. Elsewhere this answers
// false, and stepping back from such a position is not defined.
#if defined(__GLIBCXX__)
template <class T>
bool EndOfEmptySet(const std::_Rb_tree_const_iterator<T>& position) noexcept {
  return position._M_node->_M_parent == nullptr;
}
#if defined(_GLIBCXX_DEBUG)
// The checked library's iterators wrap the plain ones.
template <class Iterator, class Sequence, class Category>
bool EndOfEmptySet(const __gnu_debug::_Safe_iterator<Iterator, Sequence, Category>& position) noexcept {
  return EndOfEmptySet(position.base());
}
#endif
#else
template <class Iterator>
bool EndOfEmptySet(const Iterator&) noexcept {
  return false;
}
#endif

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_INTERNAL_NODEPOOL_H_
