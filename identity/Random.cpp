// The per-thread streams of random bytes and the pool of their slots.

#include "identity/Random.h"

#include <atomic>
#include <cstring>
#include <new>  // the slots placed in their block

#include "identity/ForkEpoch.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

using Slot = RandomSlot;
constexpr std::size_t kStreamSize = kRandomStreamSize;

constexpr std::size_t kSlotsPerBlock = 64;
constexpr std::size_t kBlocks = 64;
constexpr std::size_t kBlockSize = kSlotsPerBlock * sizeof(Slot);

// The pool: blocks of slots in wiped-on-fork memory, made as threads come,
// and which slots belong to a thread (in ordinary memory, so that the thread
// that forks keeps its slot in the child; the slots of its parent's other
// threads stay taken there). Constant-initialized.
struct Pool {
  std::atomic<Slot*> blocks[kBlocks];
  std::atomic<std::uint64_t> taken[kBlocks];
};
Pool pool;

// Block `b`, mapped (by whichever thread comes first) when it is still
// missing; null when the system gives no wiped memory. Its slots are made
// as they are taken, so that a process touches the pages of the slots its
// threads use, not the whole block's.
Slot* BlockOf(std::size_t b) noexcept {
  Slot* block = pool.blocks[b].load(std::memory_order_acquire);
  if (block != nullptr) return block;
  void* const memory = PlatformWipedOnFork(kBlockSize);
  if (memory == nullptr) return nullptr;
  Slot* const made = static_cast<Slot*>(memory);
  if (pool.blocks[b].compare_exchange_strong(block, made, std::memory_order_acq_rel)) return made;
  PlatformReleaseWipedOnFork(memory, kBlockSize);
  return block;
}

std::size_t LowestClear(std::uint64_t mask) noexcept {
  std::size_t bit = 0;
  while ((mask >> bit) & 1u) ++bit;
  return bit;
}

// A free slot, now taken; null when none is left.
Slot* TakeSlot() noexcept {
  for (std::size_t b = 0; b < kBlocks; ++b) {
    std::uint64_t mask = pool.taken[b].load(std::memory_order_relaxed);
    while (mask != ~std::uint64_t{0}) {
      const std::size_t bit = LowestClear(mask);
      if (!pool.taken[b].compare_exchange_weak(mask, mask | std::uint64_t{1} << bit,
                                               std::memory_order_acquire)) {
        continue;
      }
      Slot* const block = BlockOf(b);
      if (block == nullptr) {
        pool.taken[b].fetch_and(~(std::uint64_t{1} << bit), std::memory_order_release);
        return nullptr;
      }
      return new (block + bit) Slot{};
    }
  }
  return nullptr;
}

// Wipes a slot and gives it back: when its thread ends, or when the thread
// could not keep it.
void GiveBack(void* pointer) {
  Slot* const slot = static_cast<Slot*>(pointer);
  std::memset(slot->stream, 0, sizeof slot->stream);
  slot->epoch = 0;
  slot->next = 0;
  for (std::size_t b = 0; b < kBlocks; ++b) {
    Slot* const block = pool.blocks[b].load(std::memory_order_acquire);
    if (block != nullptr && slot >= block && slot < block + kSlotsPerBlock) {
      const std::size_t bit = static_cast<std::size_t>(slot - block);
      pool.taken[b].fetch_and(~(std::uint64_t{1} << bit), std::memory_order_release);
      return;
    }
  }
}

// This thread's slot, taken at its first call; null when it has none.
Slot* ThreadSlot() noexcept {
  Slot* slot = static_cast<Slot*>(PlatformThreadPointer());
  if (slot != nullptr) return slot;
  slot = TakeSlot();
  if (slot != nullptr && !PlatformSetThreadPointer(slot, GiveBack)) {
    GiveBack(slot);
    return nullptr;
  }
  return slot;
}

// Refills `slot` under the fork epoch `epoch`: a new key from the system
// first when the slot has none of this epoch. False when the stream cannot
// serve (the slot then has no key).
bool Refill(Slot& slot, std::uint64_t epoch) noexcept {
  if (slot.epoch != epoch) {
    slot.epoch = 0;
    if (!PlatformRandomBytes(slot.stream, kStreamKeySize)) return false;
  }
  if (!PlatformStreamRefill(slot.stream, kStreamSize)) {
    slot.epoch = 0;
    return false;
  }
  slot.epoch = epoch;
  slot.next = kStreamKeySize;
  return true;
}

// Whether this process (or the process it was copied from) has drawn
// before. Its first draw comes straight from the system: a process that
// makes one random key maps no pool, readies no libsodium and keys no
// stream for it.
std::atomic<bool> drawnBefore{false};

}  // namespace

bool DrawRandomSlowly(Slot* slot, unsigned char* out, std::size_t size) noexcept {
  if (slot == nullptr) {
    if (!drawnBefore.load(std::memory_order_relaxed) &&
        !drawnBefore.exchange(true, std::memory_order_relaxed)) {
      return PlatformRandomBytes(out, size);
    }
    slot = ThreadSlot();
  }
  if (slot == nullptr || slot->busy.load(std::memory_order_relaxed) != 0) {
    return PlatformRandomBytes(out, size);
  }
  slot->busy.store(1, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::uint64_t epoch = ForkEpoch();
  bool drawn = true;
  while (size > 0) {
    const std::uint32_t next = slot->next;
    if (slot->epoch != epoch || next < kStreamKeySize || next >= kStreamSize) {
      if (!Refill(*slot, epoch)) {
        drawn = PlatformRandomBytes(out, size);
        break;
      }
      continue;
    }
    const std::size_t left = kStreamSize - next;
    const std::size_t part = size < left ? size : left;
    unsigned char* const from = slot->stream + next;
    std::memcpy(out, from, part);
    std::memset(from, 0, part);
    slot->next = static_cast<std::uint32_t>(next + part);
    out += part;
    size -= part;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot->busy.store(0, std::memory_order_relaxed);
  return drawn;
}

}  // namespace internal
}  // namespace Quarn
