// The process's generator: one instance of the generator type on the
// platform's environment (the clock, the random module, the fork epoch, the
// files and the host-wide claim).

#include "identity/Generator.h"

#include <atomic>
#include <cstring>

#include "identity/ForkEpoch.h"
#include "identity/KeyGenerator.h"
#include "identity/NodeRecord.h"
#include "platform/Config.h"
#include "platform/Epochs.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// 64 bits from the system's random source, which a child draws afresh;
// where it failed, a SplitMix64 step over the clock and the host snapshot
// (process, counters, time). The generator draws only when an era starts
// (the first key, a child's first key, a lost claim), so it takes the
// system's bytes at once rather than make this thread's stream ready for
// them: a process that makes one key sets up no stream.
std::uint64_t RandomDraw() noexcept {
  std::uint64_t word = 0;
  if (PlatformRandomBytes(&word, sizeof word)) return word;
  unsigned char snapshot[kSnapshotSize];
  PlatformHostSnapshot(snapshot);
  std::uint64_t z = KeyClock::ToTimestamp(KeyClock::now());
  for (std::size_t i = 0; i < sizeof snapshot; i += 8) {
    std::uint64_t part;
    std::memcpy(&part, snapshot + i, 8);
    z = (z ^ part) + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
  }
  return z;
}

void RegisterForkHandlers() noexcept;

// The platform's clock, random draws, fork epoch, files and claims, called
// directly: the process-wide hot path meets no test seam.
struct PlatformEnvironment {
  std::uint64_t Now() const noexcept { return KeyClock::ToTimestamp(KeyClock::now()); }
  void Pause(PausePoint) const noexcept {}
  void Starting() const noexcept { RegisterForkHandlers(); }
  std::uint64_t ForkEpoch() const noexcept { return internal::ForkEpoch(); }
  std::uint64_t Random() const noexcept { return RandomDraw(); }
  bool ReadNodeFile(unsigned char (&node)[6]) const noexcept {
    return PlatformReadSmallFile("nodeid", node, sizeof node);
  }
  bool ReadStateFile(unsigned char (&record)[16], bool* claimed) const noexcept {
    return PlatformReadAndClaimFile("state", record, sizeof record, claimed);
  }
  void DigestNode(unsigned char (&node)[6]) const noexcept { DigestHostNode(node); }
  bool ClaimHostWide(const char* name) const noexcept { return PlatformClaimHostWide(name); }
};

// Constant-initialized, std::mutex included: nothing of it is made when the
// library is loaded.
KeyGenerator<PlatformEnvironment> theGenerator{PlatformEnvironment{}};

// The fork handlers hold the generator's lock across fork(), and make a
// fork wait for the first key under way, so that a child never finds the
// lock held, or the first key's calls half made, by a thread that the child
// does not have. They are registered by the process's first key, in
// Starting: every caller that takes the lock has either registered them
// itself or seen the generator started by a caller that had.
//
// Each thread that finds them not yet registered registers them, rather
// than wait for another thread to: a waiter could wait for good in a child
// forked while the other was registering. Threads that race the first key
// may so register them more than once, and a fork then runs each handler
// more than once; `holdsForFork` makes every run after the first a no-op in
// the thread that forks (its child is a copy of that thread, flag and all).
//
// A fork racing the registration: glibc registers under the lock of its
// handler list, and a fork takes that lock, notes the handlers registered
// so far and runs only those, before and after alike; the lock is held
// while the child is made, so a registration that comes later waits for
// the child and counts from the next fork on. But glibc (2.34 and later)
// lets go of the lock while it runs each prepare handler, so while another
// library's prepare handler runs, a registration can complete that this
// fork does not run, and the first key may go on into the child's copy.
// That child still makes keys: the first key takes no lock (StartOnce), so
// the child finds none held and starts the generator afresh, and the first
// key's calls hold no lock of the C library. (A registration when the
// library is loaded had the same window under dlopen.) Where the system
// has no fork (Windows), PlatformOnFork does nothing.
//
// Under ThreadSanitizer the handlers are registered when the library is
// loaded: its runtime registers a prepare handler of its own as the program
// starts, so the window is open at every fork, and its interceptors hold
// locks of their own inside the first key's calls, which a child forked in
// the window would inherit held.
std::atomic<bool> forkHandlersRegistered{false};
QUARN_INITIAL_EXEC thread_local bool holdsForFork = false;

void ForkPrepare() {
  if (holdsForFork) return;
  theGenerator.LockForFork();
  holdsForFork = true;
}

void AfterFork() {
  if (!holdsForFork) return;
  holdsForFork = false;
  theGenerator.UnlockAfterFork();
}

void RegisterForkHandlers() noexcept {
  if (forkHandlersRegistered.load(std::memory_order_acquire)) return;
  PlatformOnFork(ForkPrepare, AfterFork, AfterFork);
  forkHandlersRegistered.store(true, std::memory_order_release);
}

#if defined(QUARN_THREAD_SANITIZER)
[[maybe_unused]] const bool forkHandlersAtLoad = (RegisterForkHandlers(), true);
#endif

}  // namespace

void GenerateKey(unsigned char (&key)[16]) noexcept { theGenerator.Generate(key); }

KeyRun ReserveKeys(std::size_t wanted) noexcept { return theGenerator.Reserve(wanted); }

}  // namespace internal
}  // namespace Quarn
