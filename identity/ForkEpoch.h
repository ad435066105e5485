// The process's fork epoch: one number that tells a process from every
// process it was copied from. Everything that must not be shared between a
// parent and a child (buffered random bytes, a stream's key, a generator's
// era) records the epoch it was made in and is made afresh when the epoch it
// reads differs.
//
// A child reads an epoch that none of its ancestors ever read, whichever way
// it was made:
//   - fork(): a handler registered with pthread_atfork issues a new epoch in
//     the child before fork() returns there;
//   - _Fork(), vfork() followed by anything but exec, or a raw clone of the
//     address space, which run no handlers: the epoch's word lies in memory
//     that the system zeroes in every child (PlatformWipedOnFork; Linux 4.14
//     and later), and the first read that finds it zero issues a new epoch.
// Where the system has no such memory (Linux before 4.14; an emulator such
// as qemu-user, which accepts the mark and keeps the page), only children of
// fork() are told: a child of _Fork() or of a raw clone then reads its
// parent's epoch and must not rely on it. Windows has no fork; the epoch
// never changes there.
//
// Threads: any number at once. Nothing here takes a lock or waits, so a
// child never hangs on a thread its parent had inside. Not async-signal-safe
// before the first call of the process has returned (that call maps the
// page and registers the handler); after it, a call is two loads, or one
// compare-and-swap in a child's first call.

#ifndef QUARN_IDENTITY_FORKEPOCH_H_
#define QUARN_IDENTITY_FORKEPOCH_H_

#include <atomic>
#include <cstdint>

namespace Quarn {
namespace internal {

// Where the current epoch lies (null before the first call), and the path
// of the first call and of a child's first call.
extern std::atomic<std::atomic<std::uint64_t>*> forkEpochWord;
std::uint64_t ForkEpochSlowly() noexcept;

// The process's current fork epoch: never zero, the same for every call of
// one process (until it forks: then the child reads another), and greater
// than every epoch its ancestors issued. The first call of a process maps a
// page and registers the fork handler; it allocates nothing of its own
// (pthread_atfork may). Cannot fail: without the page the handler alone
// serves (see above).
inline std::uint64_t ForkEpoch() noexcept {
  const std::atomic<std::uint64_t>* const word = forkEpochWord.load(std::memory_order_acquire);
  const std::uint64_t epoch = word != nullptr ? word->load(std::memory_order_relaxed) : 0;
  return epoch != 0 ? epoch : ForkEpochSlowly();
}

// Whether the epoch also tells the children that run no fork handlers
// (_Fork(), a raw clone): false where the system could not map the page.
// Says nothing of an emulator that accepts the mark and keeps the page.
bool ForkEpochSeesEveryChild() noexcept;

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_FORKEPOCH_H_
