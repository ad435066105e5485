// The node pool's slabs and directory, and the allocation entry points that
// the containers' allocator (Quarn/internal/PoolAllocator.h) calls.

#include "collections/NodePool.h"

#include <cstring>  // std::memcpy, std::memmove for the slab directory
#include <limits>

namespace Quarn {
namespace internal {

void* AllocateNodes(NodePool* pool, std::size_t size, std::size_t count) {
  if (pool != nullptr && count == 1) {
    pool->Changed();
    return pool->Allocate(size);
  }
  if (count > std::numeric_limits<std::size_t>::max() / size) throw std::bad_array_new_length();
  return ::operator new(count * size);
}

void DeallocateNodes(NodePool* pool, void* blocks, std::size_t count) noexcept {
  if (pool != nullptr && count == 1) {
    pool->Changed();
    pool->Deallocate(blocks);
  } else {
    ::operator delete(blocks);
  }
}

void NodePool::Expect(std::size_t count) {
  if (control_ != nullptr || singles_ != 0 || count <= kSmallNodes) return;
  Control* control = MakeControl(kFirstRoom);
  *control = Control{nullptr, 0, 0, 0, count, 0, kFirstRoom};
  control_ = control;
  open_ = nullptr;
}

std::size_t NodePool::Control::Find(const void* p) const noexcept {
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

NodePool::Control* NodePool::MakeControl(std::uint32_t room) {
  return static_cast<Control*>(::operator new(sizeof(Control) + room * sizeof(Slab*)));
}

NodePool::Slab* NodePool::MakeSlab(std::size_t blocks, std::size_t blockSize) {
  Slab* slab = static_cast<Slab*>(::operator new(sizeof(Slab) + blocks * blockSize));
  slab->blocks = static_cast<std::uint16_t>(blocks);
  return slab;
}

void* NodePool::AllocateSlow(std::size_t size) {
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

void NodePool::Retire(std::size_t at, bool wasFull) noexcept {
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
  // small against the nodes the other slabs hold: their room alone says
  // little once random removal has thinned them out.
  if (control.spare != nullptr) ::operator delete(control.spare);
  control.spare = nullptr;
  const std::size_t keepFrom = 4 * std::size_t{slab->blocks};
  std::size_t live = 0;
  for (std::uint32_t i = 0; i < control.count && live < keepFrom; ++i) live += slabs[i]->live;
  if (live >= keepFrom) {
    control.spare = slab;
  } else {
    ::operator delete(slab);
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

void NodePool::ReleaseAll() noexcept {
  if (control_ == nullptr) return;
  for (std::uint32_t i = 0; i < control_->count; ++i) ::operator delete(control_->Slabs()[i]);
  if (control_->spare != nullptr) ::operator delete(control_->spare);
  ::operator delete(control_);
  control_ = nullptr;
  singles_ = 0;
}

}  // namespace internal
}  // namespace Quarn
