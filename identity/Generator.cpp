// The process's generator: one instance of the generator type on the
// platform's environment, the fork epoch that tells a child from its parent,
// and the random draws of its clock sequences.

#include "identity/Generator.h"

#include <atomic>
#include <cstring>
#include <new>  // the fork mark placed in its block

#include "identity/KeyGenerator.h"
#include "identity/NodeRecord.h"
#include "platform/Config.h"
#include "platform/Epochs.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// The fork epoch: a nonzero count kept in a block that every child of the
// process finds zeroed (PlatformWipedOnFork), so that a child made without
// the fork handlers (_Fork(), a raw clone) finds it zero and takes the next
// count; the child's fork handler takes it at once. Where the system has no
// such block, `ownMark` serves, and only the fork handler moves it on.
std::atomic<std::atomic<std::uint64_t>*> forkMark{nullptr};
std::atomic<std::uint64_t> ownMark{0};
std::atomic<std::uint64_t> forkCount{0};

QUARN_NOINLINE std::uint64_t NewForkEpoch() noexcept {
  std::atomic<std::uint64_t>* mark = forkMark.load(std::memory_order_acquire);
  if (mark == nullptr) {
    void* const block = PlatformWipedOnFork();
    std::atomic<std::uint64_t>* const made =
        block != nullptr ? new (block) std::atomic<std::uint64_t>(0) : &ownMark;
    std::atomic<std::uint64_t>* expected = nullptr;
    // A thread that lost the race leaves its block unused.
    mark = forkMark.compare_exchange_strong(expected, made) ? made : expected;
  }
  std::uint64_t value = mark->load();
  if (value == 0) {
    mark->compare_exchange_strong(value, forkCount.fetch_add(1) + 1);
    value = mark->load();
  }
  return value;
}

inline std::uint64_t ForkEpoch() noexcept {
  const std::atomic<std::uint64_t>* const mark = forkMark.load(std::memory_order_acquire);
  if (mark != nullptr) {
    const std::uint64_t value = mark->load(std::memory_order_relaxed);
    if (value != 0) return value;
  }
  return NewForkEpoch();
}

// The generator's random draws: a SplitMix64 sequence seeded from the
// system's random source and the clock (without a random source, from the
// host snapshot: process, counters, time), seeded again in every child.
// Called only under the generator's lock.
struct Engine {
  std::uint64_t state = 0;
  std::uint64_t forks = 0;  // the fork epoch it was seeded in; 0: never

  std::uint64_t Step() noexcept {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  void Seed() noexcept {
    state ^= KeyClock::ToTimestamp(KeyClock::now());
    std::uint64_t fromSystem = 0;
    if (PlatformRandomBytes(&fromSystem, sizeof fromSystem)) {
      state ^= fromSystem;
      return;
    }
    unsigned char snapshot[kSnapshotSize];
    PlatformHostSnapshot(snapshot);
    for (std::size_t i = 0; i < sizeof snapshot; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, snapshot + i, 8);
      state = Step() ^ word;
    }
  }
  std::uint64_t Draw() noexcept {
    const std::uint64_t now = ForkEpoch();
    if (forks != now) {
      Seed();
      forks = now;
    }
    return Step();
  }
};

// The platform's clock, random draws, fork epoch, files and claims, called
// directly: the process-wide hot path meets no test seam.
struct PlatformEnvironment {
  Engine engine;

  std::uint64_t Now() const noexcept { return KeyClock::FromFileTime(PlatformFileTime()); }
  void Pause(PausePoint) const noexcept {}
  std::uint64_t ForkEpoch() const noexcept { return internal::ForkEpoch(); }
  std::uint64_t Random() noexcept { return engine.Draw(); }
  bool ReadNodeFile(unsigned char (&node)[6]) const noexcept {
    return PlatformReadSmallFile("nodeid", node, sizeof node);
  }
  bool ReadStateFile(unsigned char (&record)[16], bool* claimed) const noexcept {
    return PlatformReadAndClaimFile("state", record, sizeof record, claimed);
  }
  void DigestNode(unsigned char (&node)[6]) const noexcept { DigestHostNode(node); }
  bool ClaimHostWide(const char* name) const noexcept { return PlatformClaimHostWide(name); }
};

// Constant-initialized (std::mutex included): usable by the fork handlers
// from the moment the library is loaded.
KeyGenerator<PlatformEnvironment> theGenerator{PlatformEnvironment{}};

void ForkPrepare() { theGenerator.LockForFork(); }
void ForkParent() { theGenerator.UnlockAfterFork(); }
void ForkChild() {
  std::atomic<std::uint64_t>* const mark = forkMark.load();
  if (mark != nullptr) mark->store(forkCount.fetch_add(1) + 1);
  theGenerator.UnlockAfterFork();
}

// Registered when the library is loaded, before any key can take the lock:
// a fork can then never copy the lock held with no handler to release it.
[[maybe_unused]] const bool forkHandlersRegistered = (PlatformOnFork(ForkPrepare, ForkParent, ForkChild), true);

}  // namespace

void GenerateKey(unsigned char (&key)[16]) noexcept { theGenerator.Generate(key); }

KeyRun ReserveKeys(std::size_t wanted) noexcept { return theGenerator.Reserve(wanted); }

}  // namespace internal
}  // namespace Quarn
