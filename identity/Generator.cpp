// The generator's process-wide state: a lock-free common path, and a locked
// path for the rare events.
//
// The common key needs only the next timestamp: the clock sequence and the
// node of the current era (the stretch between two rare events) are fixed.
// `last` holds the last timestamp handed out; a key moves it on with one
// compare-and-swap. The era's key bytes 8-15 (`tail`) and the run's start
// change only under the lock, inside a window that `epoch` brackets like a
// sequence lock: odd while no era is published, even while one is. A key is
// kept only when `epoch` reads the same even value before it loads `tail` and
// after its compare-and-swap, so no rare event came between: its timestamp
// and its tail belong to one era. A key that loses that check is dropped and
// made again; its timestamp stays unused, which costs nothing. `epoch` grows
// by two per event and never repeats, so no stale read can pass the check.
//
// Rare events, all under the lock: the first key of the process (node,
// "state", clock sequence), a new run (the clock passed the last timestamp),
// a clock set back (the next clock sequence), and the first key of a child
// after fork (a fresh sequence, and a fresh node unless "nodeid" gave it).

#include "identity/Generator.h"

#include <atomic>
#include <cstring>  // std::memcmp, std::memcpy, std::memset
#include <thread>   // std::this_thread::yield while the lock is busy

#include "platform/ByteOrder.h"
#include "platform/Cpu.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// A run may run this far ahead of the clock reading that allows its next
// key: one clock value serves at most kRunAhead + 1 keys.
constexpr std::uint64_t kRunAhead = 1024;

// A small lock for the rare path: spinning beats a sleeping mutex there, and
// a waiter soon yields so that a preempted holder can finish.
class SpinLock {
 public:
  void lock() noexcept {
    for (int spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
      while (locked_.load(std::memory_order_relaxed)) {
        if (++spins > 16) {
          std::this_thread::yield();
          spins = 0;
        }
      }
    }
  }
  void unlock() noexcept { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

// Holds the lock for its scope, so that every way out releases it.
class Locked {
 public:
  explicit Locked(SpinLock& lock) noexcept : lock_(lock) { lock_.lock(); }
  ~Locked() { lock_.unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  SpinLock& lock_;
};

struct Generator {
  // Read by every key, written only by rare events: one cache line that
  // stays shared among the processors.
  alignas(64) std::atomic<std::uint64_t> epoch{1};  // odd: no era published
  std::atomic<std::uint64_t> tail{0};               // the era's key bytes 8-15
  std::atomic<std::uint64_t> runStart{0};           // the clock reading that began the run
  std::atomic<ClockFunction> clock{nullptr};        // null: the platform clock

  // Written by every key.
  alignas(64) std::atomic<std::uint64_t> last{0};  // the last timestamp handed out

  // The rest only under the lock (and in the child's fork handler).
  alignas(64) SpinLock lock;
  bool started = false;  // a key has been made in this process
  bool forked = false;   // set in a child after fork, before its next key
  std::uint16_t sequence = 0;

  bool nodeReady = false;
  bool nodeFromFile = false;
  unsigned char node[6] = {};

  bool seeded = false;
  std::uint64_t engine = 0;  // the private random engine's state
};

// Constant-initialized: usable by the fork handlers from the moment the
// library is loaded.
Generator theGenerator;

std::uint64_t ReadClock(const Generator& g) noexcept {
  const ClockFunction clock = g.clock.load(std::memory_order_relaxed);
  return (clock != nullptr ? clock() : PlatformFileTime()) + kGregorianTo1601;
}

// The era's key bytes 8-15: the clock sequence with the variant bits, then
// the node.
std::uint64_t TailOf(std::uint16_t sequence, const unsigned char (&node)[6]) noexcept {
  unsigned char bytes[8];
  bytes[0] = static_cast<unsigned char>(((sequence >> 8) & 0x3f) | 0x80);
  bytes[1] = static_cast<unsigned char>(sequence);
  std::memcpy(bytes + 2, node, 6);
  std::uint64_t tail;
  std::memcpy(&tail, bytes, 8);
  return tail;
}

// Under the lock: ends the published era (fast paths of it from now on drop
// their keys) ...
void CloseEra(Generator& g) noexcept {
  if ((g.epoch.load() & 1) == 0) g.epoch.fetch_add(1);
}

// ... and publishes the next one from `sequence` and `node`.
void OpenEra(Generator& g) noexcept {
  g.tail.store(TailOf(g.sequence, g.node));
  g.epoch.fetch_add(1);
}

void ForkPrepare() { theGenerator.lock.lock(); }
void ForkParent() { theGenerator.lock.unlock(); }
void ForkChild() {
  Generator& g = theGenerator;
  g.forked = true;
  CloseEra(g);  // the child's next key takes the locked path
  g.lock.unlock();
}

// Registered when the library is loaded, before any key can take the lock:
// a fork can then never copy the lock held with no handler to release it.
[[maybe_unused]] const bool forkHandlersRegistered = (PlatformOnFork(ForkPrepare, ForkParent, ForkChild), true);

// One step of the private engine (the SplitMix64 sequence): 64 well-mixed
// bits from a counter.
std::uint64_t NextRandom(Generator& g) noexcept {
  std::uint64_t z = (g.engine += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Seeds the private engine from the clock (the reading in 1024-unit steps,
// its two halves combined) and the system's random source; without one, from
// the host snapshot (process, counters, time) instead.
void Seed(Generator& g) noexcept {
  const std::uint64_t u = ReadClock(g) >> 10;
  g.engine = static_cast<std::uint32_t>(u) ^ static_cast<std::uint32_t>(u >> 32);
  std::uint64_t fromSystem = 0;
  if (PlatformRandomBytes(&fromSystem, sizeof fromSystem)) {
    g.engine ^= fromSystem;
  } else {
    unsigned char snapshot[160];
    PlatformHostSnapshot(snapshot);
    for (std::size_t i = 0; i < sizeof snapshot; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, snapshot + i, 8);
      g.engine = NextRandom(g) ^ word;
    }
  }
  g.seeded = true;
}

std::uint16_t RandomSequence(Generator& g) noexcept {
  if (!g.seeded) Seed(g);
  return static_cast<std::uint16_t>(NextRandom(g) & 0xffff);
}

void DigestNode(unsigned char (&node)[6]) noexcept {
  unsigned char snapshot[160];
  PlatformHostSnapshot(snapshot);
  unsigned char digest[16] = {};
  if (!PlatformMd5(snapshot, sizeof snapshot, digest)) {
    // MD5 refused (a FIPS-only provider): random bytes name the node instead.
    PlatformRandomBytes(digest, 6);
  }
  std::memcpy(node, digest, 6);
  node[0] = static_cast<unsigned char>(node[0] | 0x80);
}

// The node of this process: the 6 bytes of a regular file "nodeid" in the
// current directory, used unchanged, or else the first 6 bytes of the MD5
// digest of the host snapshot with bit 0x80 of byte 0 set.
void EnsureNode(Generator& g) noexcept {
  if (g.nodeReady) return;
  g.nodeFromFile = PlatformReadSmallFile("nodeid", g.node, sizeof g.node);
  if (!g.nodeFromFile) DigestNode(g.node);
  g.nodeReady = true;
}

// The first key's clock sequence. A "state" record of this node gives it
// (plus one when the record lies ahead of `timestamp`), but only to the one
// process that holds the record's claim: other processes running at once
// with the same files draw a random one, as for a record of another node.
std::uint16_t FirstSequence(Generator& g, std::uint64_t timestamp) noexcept {
  unsigned char record[16];
  bool claimed = false;
  // The record: the last timestamp (8 bytes), node (6) and clock sequence
  // (2), little-endian.
  if (PlatformReadAndClaimFile("state", record, sizeof record, &claimed) && claimed &&
      std::memcmp(g.node, record + 8, 6) == 0) {
    const std::uint64_t last = LoadLittle64(record);
    return static_cast<std::uint16_t>(LoadLittle16(record + 14) + (timestamp < last ? 1 : 0));
  }
  return RandomSequence(g);
}

// In a child after fork: a fresh random sequence different from the
// parent's, and a fresh node where it came from the digest, so that no key
// of the child can equal one of the parent. (A claim on "state" is shared
// with the parent, which keeps using the record's sequence; the child never
// does.)
void AfterFork(Generator& g) noexcept {
  Seed(g);
  if (!g.nodeFromFile) DigestNode(g.node);
  std::uint16_t sequence;
  do {
    sequence = RandomSequence(g);
  } while (((sequence ^ g.sequence) & 0x3fff) == 0);
  g.sequence = sequence;
}

// What a clock reading allows after the last timestamp.
enum class Step {
  kTake,     // the next timestamps, last + 1 onwards
  kNewRun,   // the clock passed the last timestamp: a run starts at the reading
  kSetBack,  // below the run's start or more than kRunAhead below the last
  kWait,     // kRunAhead ahead of the clock: wait for a new clock value
};

Step Classify(std::uint64_t reading, std::uint64_t last, std::uint64_t runStart) noexcept {
  if (reading > last) return Step::kNewRun;
  if (reading < runStart || reading + kRunAhead < last) return Step::kSetBack;
  if (last - reading < kRunAhead) return Step::kTake;
  return Step::kWait;
}

std::size_t RunLength(std::size_t wanted, std::uint64_t room) noexcept {
  return wanted < room ? wanted : static_cast<std::size_t>(room);
}

KeyRun MakeRun(std::uint64_t first, std::size_t count, std::uint64_t tail) noexcept {
  KeyRun run;
  run.first = first;
  run.count = count;
  std::memcpy(run.tail, &tail, 8);
  return run;
}

// Spins until the clock shows a value other than `reading` (a lower one
// included: a clock set back during the wait ends it at once).
std::uint64_t WaitForClock(const Generator& g, std::uint64_t reading) noexcept {
  std::uint64_t now;
  do {
    SpinPause();
    now = ReadClock(g);
  } while (now == reading);
  return now;
}

// The locked path, from a reading taken before the lock. Returns a run, or
// one of no keys when the caller must wait for the clock to leave `reading`.
KeyRun LockedReserve(Generator& g, std::uint64_t reading, std::size_t wanted) noexcept {
  Locked hold(g.lock);
  if ((g.epoch.load() & 1) != 0) {
    // No era published: the first key of the process, or of a child.
    if (g.forked) {
      g.forked = false;
      if (g.started) AfterFork(g);
    }
    if (!g.started) {
      const std::size_t count = RunLength(wanted, kRunAhead + 1);
      EnsureNode(g);
      g.sequence = FirstSequence(g, reading);
      g.runStart.store(reading);
      g.last.store(reading + count - 1);
      g.started = true;
      OpenEra(g);
      return MakeRun(reading, count, g.tail.load());
    }
    OpenEra(g);
  }
  for (;;) {
    std::uint64_t last = g.last.load();
    Step step = Classify(reading, last, g.runStart.load());
    if (step == Step::kSetBack) {
      // The reading may predate keys of other threads: confirm with one
      // taken after `last` was.
      reading = ReadClock(g);
      step = Classify(reading, last, g.runStart.load());
    }
    const std::uint64_t tail = g.tail.load();
    switch (step) {
      case Step::kTake: {
        const std::size_t count = RunLength(wanted, reading + kRunAhead - last);
        if (g.last.compare_exchange_strong(last, last + count)) return MakeRun(last + 1, count, tail);
        break;
      }
      case Step::kNewRun: {
        const std::size_t count = RunLength(wanted, kRunAhead + 1);
        if (g.last.compare_exchange_strong(last, reading + count - 1)) {
          g.runStart.store(reading);
          return MakeRun(reading, count, tail);
        }
        break;
      }
      case Step::kSetBack: {
        // The clock went back: the next clock sequence, in a new era. Fast
        // paths of the old era that still move `last` drop their keys.
        const std::size_t count = RunLength(wanted, kRunAhead + 1);
        CloseEra(g);
        g.sequence = static_cast<std::uint16_t>(g.sequence + 1);
        g.runStart.store(reading);
        g.last.store(reading + count - 1);
        OpenEra(g);
        return MakeRun(reading, count, g.tail.load());
      }
      case Step::kWait:
        return MakeRun(0, 0, 0);
    }
  }
}

// The common path, shared by both ways in: lock-free while an era is
// published and the reading allows the next timestamps.
KeyRun Reserve(std::size_t wanted) noexcept {
  Generator& g = theGenerator;
  std::uint64_t reading = ReadClock(g);
  for (;;) {
    const std::uint64_t era = g.epoch.load();
    if ((era & 1) == 0) {
      const std::uint64_t tail = g.tail.load();
      std::uint64_t last = g.last.load();
      const Step step = Classify(reading, last, g.runStart.load(std::memory_order_relaxed));
      if (step == Step::kTake) {
        const std::size_t count = RunLength(wanted, reading + kRunAhead - last);
        if (g.last.compare_exchange_weak(last, last + count) && g.epoch.load() == era) {
          return MakeRun(last + 1, count, tail);
        }
        continue;
      }
      if (step == Step::kWait) {
        reading = WaitForClock(g, reading);
        continue;
      }
    }
    const KeyRun run = LockedReserve(g, reading, wanted);
    if (run.count != 0) return run;
    reading = WaitForClock(g, reading);
  }
}

}  // namespace

KeyRun ReserveKeys(std::size_t wanted) noexcept { return Reserve(wanted); }

void ComposeKey(const KeyRun& run, std::uint64_t timestamp, unsigned char (&key)[16]) noexcept {
  // time_low, time_mid and time_hi_and_version, each least significant byte
  // first, are together the 60-bit timestamp with the version 1 above it, as
  // one little-endian 64-bit word.
  constexpr std::uint64_t kTimestampBits = (std::uint64_t{1} << 60) - 1;
  StoreLittle64(key, (timestamp & kTimestampBits) | (std::uint64_t{1} << 60));
  std::memcpy(key + 8, run.tail, 8);
}

void GenerateKey(unsigned char (&key)[16]) noexcept {
  const KeyRun run = Reserve(1);
  ComposeKey(run, run.first, key);
}

void SetClockForTesting(ClockFunction clock) {
  theGenerator.clock.store(clock, std::memory_order_relaxed);
}

ClockFunction ClockForTesting() noexcept {
  return theGenerator.clock.load(std::memory_order_relaxed);
}

void ResetGeneratorForTesting() {
  Generator& g = theGenerator;
  Locked hold(g.lock);
  CloseEra(g);
  g.last.store(0);
  g.runStart.store(0);
  g.started = false;
  g.forked = false;
  g.sequence = 0;
  g.nodeReady = g.nodeFromFile = false;
  std::memset(g.node, 0, sizeof g.node);
  g.seeded = false;
  g.engine = 0;
}

}  // namespace internal
}  // namespace Quarn
