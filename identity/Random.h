// The library's one source of random bytes, for random and time-ordered
// keys and for the generator's clock sequences.
//
// Each thread draws from a stream of its own: a 480-byte buffer refilled
// from a ChaCha20 key stream (libsodium's; on Windows BCryptGenRandom fills
// the buffer instead), whose key is drawn from the system's random source
// (getrandom(2)) at the thread's first call and in a child's first call after
// a fork, and replaced at every refill by the first bytes of the refill
// itself (fast key erasure). Bytes are wiped as they are handed out, and the
// old key with each refill, so nothing in memory tells what was handed out
// before.
//
// A thread's state (key, buffer and counts, 576 bytes) lies in a slot of a
// process-wide pool in memory that the system zeroes in every child
// (PlatformWipedOnFork), reached through one thread-local pointer; the
// state records the fork epoch it was keyed in (identity/ForkEpoch.h). A
// child therefore never uses its parent's key or buffered bytes, whether it
// was made by fork(), _Fork() or a raw clone. The pool grows by 64 slots at
// a time (mapped pages, no allocation from the heap) up to 4096 threads at
// once; a thread's slot goes back to it when the thread ends. In a child the
// slot of the thread that forked stays its own, and the slots of the
// parent's other threads, which the child does not have, stay taken.
//
// A call draws straight from the system's source instead (slower, never
// wrong) when: it is the process's first (so that a process that makes one
// key sets up no stream); the thread has no slot (all 4096 taken, no wiped
// memory before Linux 4.14, or no pthread key left); the call interrupts
// another call of the same thread (a signal handler); the stream is not ready
// (another thread is making libsodium ready: the first microseconds of the
// process; for good in a child forked while a thread was inside
// sodium_init, whose lock the child inherits held).
//
// Threads: any number at once, with no lock in this process: a child never
// hangs on a thread that its parent had inside. Not async-signal-safe: a
// signal handler that calls in while its thread is inside a call gets bytes
// straight from the system and corrupts nothing, but the first call of a
// thread and of the process set things up that a handler must not interrupt.
//
// Allocation: none from the heap after the process's second call, whose
// setup registers a fork handler (pthread_atfork may allocate) and makes
// libsodium ready (sodium_init). A thread's first call (the process's
// second, for the thread that made its first) takes a slot (the
// first of each 64 maps their pages) and sets a pthread key, which in glibc
// allocates 32 entries once per thread only when the process already uses
// more than 32 keys; when that fails, the thread draws from the system. The
// thread-local pointer is in the initial-exec model, so a library loaded
// with dlopen takes it from the loader's static surplus and allocates
// nothing per thread either.

#ifndef QUARN_IDENTITY_RANDOM_H_
#define QUARN_IDENTITY_RANDOM_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "identity/ForkEpoch.h"
#include "platform/PlatformRandom.h"

namespace Quarn {
namespace internal {

// A source of random bytes: fills `size` bytes at `out`; false when it
// failed (`out` is then unspecified). RandomBytes is the library's; tests
// pass their own to what takes one.
using RandomSource = bool (*)(void* out, std::size_t size);

// The stream of one refill: the next key, then the bytes handed out. 512
// bytes, the block that libsodium's fastest ChaCha20 code streams at once.
constexpr std::size_t kRandomStreamSize = 512;
constexpr std::size_t kRandomBufferSize = kRandomStreamSize - kStreamKeySize;

// One thread's state. Only its thread touches it, and that thread's signal
// handlers, which `busy` keeps out.
struct alignas(64) RandomSlot {
  std::uint64_t epoch;  // the fork epoch the key was drawn in; 0: no key (new, wiped or failed)
  std::uint32_t next;   // the first unused byte of `stream`, kStreamKeySize to kRandomStreamSize
  std::atomic<std::uint32_t> busy;  // nonzero while a call of the thread is inside
  unsigned char stream[kRandomStreamSize];
};
static_assert(sizeof(RandomSlot) <= 1024, "a thread's state stays within 1 KiB");

// Everything RandomBytes does not do inline: a thread's first call, a
// refill, a draw larger than what is left, a call that interrupts another
// of its thread, a stream that cannot serve.
bool DrawRandomSlowly(RandomSlot* slot, unsigned char* out, std::size_t size) noexcept;

// Fills `out` with `size` random bytes from this thread's stream. False only
// when the system's random source failed (`out` is then unspecified).
inline bool RandomBytes(void* out, std::size_t size) noexcept {
  RandomSlot* const slot = static_cast<RandomSlot*>(PlatformThreadPointer());
  if (slot == nullptr || slot->busy.load(std::memory_order_relaxed) != 0) {
    return DrawRandomSlowly(slot, static_cast<unsigned char*>(out), size);
  }
  // Marked busy before `next` is read: a signal handler that comes before
  // the mark runs to its end first, one that comes after it stays out.
  slot->busy.store(1, std::memory_order_relaxed);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const std::uint32_t next = slot->next;
  // `next` is kept within the stream; the tests below hold whatever it is.
  const bool ready = slot->epoch == ForkEpoch() && next >= kStreamKeySize &&
                     next <= kRandomStreamSize && kRandomStreamSize - next >= size;
  if (ready) {
    unsigned char* const from = slot->stream + next;
    std::memcpy(out, from, size);
    std::memset(from, 0, size);
    slot->next = static_cast<std::uint32_t>(next + size);
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot->busy.store(0, std::memory_order_relaxed);
  return ready || DrawRandomSlowly(slot, static_cast<unsigned char*>(out), size);
}

// 64 random bits; false when the system's random source failed.
inline bool RandomWord(std::uint64_t& out) noexcept {
  unsigned char bytes[8];
  if (!RandomBytes(bytes, sizeof bytes)) return false;
  std::memcpy(&out, bytes, sizeof bytes);
  return true;
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_RANDOM_H_
