// The process's generator: one instance of the generator type on the
// platform's environment (the clock, the random module, the fork epoch, the
// files and the host-wide claim).

#include "identity/Generator.h"

#include <cstring>

#include "identity/ForkEpoch.h"
#include "identity/KeyGenerator.h"
#include "identity/NodeRecord.h"
#include "identity/Random.h"
#include "platform/Epochs.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// 64 bits from the random module, whose stream a child draws afresh; where
// the system's random source failed, a SplitMix64 step over the clock and
// the host snapshot (process, counters, time).
std::uint64_t RandomDraw() noexcept {
  std::uint64_t word = 0;
  if (RandomWord(word)) return word;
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

// The platform's clock, random draws, fork epoch, files and claims, called
// directly: the process-wide hot path meets no test seam.
struct PlatformEnvironment {
  std::uint64_t Now() const noexcept { return KeyClock::ToTimestamp(KeyClock::now()); }
  void Pause(PausePoint) const noexcept {}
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

// Constant-initialized (std::mutex included): usable by the fork handlers
// from the moment the library is loaded.
KeyGenerator<PlatformEnvironment> theGenerator{PlatformEnvironment{}};

void ForkPrepare() { theGenerator.LockForFork(); }
void ForkParent() { theGenerator.UnlockAfterFork(); }
void ForkChild() { theGenerator.UnlockAfterFork(); }

// Registered when the library is loaded, before any key can take the lock:
// a fork can then never copy the lock held with no handler to release it.
[[maybe_unused]] const bool forkHandlersRegistered = (PlatformOnFork(ForkPrepare, ForkParent, ForkChild), true);

}  // namespace

void GenerateKey(unsigned char (&key)[16]) noexcept { theGenerator.Generate(key); }

KeyRun ReserveKeys(std::size_t wanted) noexcept { return theGenerator.Reserve(wanted); }

}  // namespace internal
}  // namespace Quarn
