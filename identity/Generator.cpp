// The generator's process-wide state and its one lock.

#include "identity/Generator.h"

#include <atomic>   // the spin lock
#include <cstring>  // std::memcmp, std::memcpy
#include <random>   // std::mt19937, std::seed_seq, std::random_device
#include <thread>   // std::this_thread::yield while the lock is busy

#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// The last key's timestamp, node and clock sequence. A "state" file holds
// one such record, little-endian: timestamp (8), node (6), sequence (2).
struct GeneratorState {
  std::uint64_t timestamp = 0;
  unsigned char node[6] = {};
  std::uint16_t clockSequence = 0;
};

// One step of a busy wait: tells the processor that this is a spin.
inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A small lock: the critical section is a few comparisons, so spinning beats
// a sleeping mutex. A waiter soon yields: that lets a preempted holder
// finish, and under contention it keeps the lock's cache line quieter than
// spinning does.
class SpinLock {
 public:
  void lock() {
    for (int spins = 0; locked_.exchange(true, std::memory_order_acquire); ++spins) {
      while (locked_.load(std::memory_order_relaxed)) {
        if (++spins > 16) {
          std::this_thread::yield();
          spins = 0;
        }
      }
    }
  }
  void unlock() { locked_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> locked_{false};
};

struct Generator {
  SpinLock lock;
  std::atomic<ClockFunction> clock{nullptr};  // null: the platform clock

  bool started = false;        // a key has been made in this process
  std::uint64_t last = 0;      // timestamp of the last key
  std::uint64_t runStart = 0;  // the clock reading that started the current run

  bool nodeReady = false;
  bool nodeFromFile = false;
  unsigned char node[6] = {};

  bool stateTried = false;
  GeneratorState state;

  bool seeded = false;
  std::mt19937 engine;

  bool forkHandlersSet = false;
  bool forked = false;  // set in a child after fork, before its next key
};

Generator& TheGenerator() {
  static Generator generator;
  return generator;
}

std::uint64_t ReadClock(const Generator& g) {
  const ClockFunction clock = g.clock.load(std::memory_order_relaxed);
  return (clock != nullptr ? clock() : PlatformFileTime()) + kGregorianTo1601;
}

void ForkPrepare() { TheGenerator().lock.lock(); }
void ForkParent() { TheGenerator().lock.unlock(); }
void ForkChild() {
  Generator& g = TheGenerator();
  g.forked = true;
  g.lock.unlock();
}

// Seeds the private engine from the clock (the reading in 1024-unit steps,
// its two halves combined) mixed with the system's random source.
void Seed(Generator& g) {
  const std::uint64_t u = ReadClock(g) >> 10;
  const std::uint32_t fromClock = static_cast<std::uint32_t>(u) ^ static_cast<std::uint32_t>(u >> 32);
  std::uint32_t fromSystem[2] = {};
  if (!PlatformRandomBytes(fromSystem, sizeof fromSystem)) {
    try {
      std::random_device device;
      fromSystem[0] = device();
      fromSystem[1] = device();
    } catch (...) {
      // No random source at all: the clock alone seeds the engine.
    }
  }
  std::seed_seq seeds{fromClock, fromSystem[0], fromSystem[1]};
  g.engine.seed(seeds);
  g.seeded = true;
}

std::uint16_t RandomSequence(Generator& g) {
  if (!g.seeded) Seed(g);
  return static_cast<std::uint16_t>(g.engine() & 0xffff);
}

void DigestNode(unsigned char (&node)[6]) {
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
// digest of the host snapshot with bit 0x80 of byte 0 set. Fixed by the first
// key (and again in a child after fork when it came from the digest).
void EnsureNode(Generator& g) {
  if (g.nodeReady) return;
  g.nodeFromFile = PlatformReadSmallFile("nodeid", g.node, sizeof g.node);
  if (!g.nodeFromFile) DigestNode(g.node);
  g.nodeReady = true;
}

// In a child after fork: a fresh random sequence different from the
// parent's, and a fresh node where it came from the digest, so that no key
// of the child can equal one of the parent.
void AfterFork(Generator& g) {
  g.forked = false;
  if (!g.started) return;
  Seed(g);
  if (!g.nodeFromFile) DigestNode(g.node);
  std::uint16_t sequence;
  do {
    sequence = RandomSequence(g);
  } while (((sequence ^ g.state.clockSequence) & 0x3fff) == 0);
  g.state.clockSequence = sequence;
  std::memcpy(g.state.node, g.node, 6);
}

// The timestamp of the next key from a clock reading taken before the lock:
// strictly above the last key's. A new run starts at the reading when the
// clock has moved past the last timestamp or was set back; otherwise the
// next timestamp is the last plus one, as long as it stays within 1024 of
// the reading. Returns false when it would not: the clock must first reach
// `waitFor`.
bool NextTimestamp(Generator& g, std::uint64_t reading, std::uint64_t& timestamp,
                   std::uint64_t& waitFor) {
  bool fresh = false;  // whether `reading` was taken under the lock
  for (;;) {
    const bool setBack = reading < g.runStart || reading + 1024 < g.last;
    if (!g.started || reading > g.last || setBack) {
      if (g.started && setBack && !fresh) {
        // Another thread may have moved on since this reading: confirm.
        reading = ReadClock(g);
        fresh = true;
        continue;
      }
      g.runStart = reading;
      timestamp = reading;
      return true;
    }
    if (g.last + 1 - reading <= 1024) {
      timestamp = g.last + 1;
      return true;
    }
    waitFor = g.last - 1023;
    return false;
  }
}

std::uint16_t ClockSequence(Generator& g, std::uint64_t timestamp) {
  if (!g.stateTried) {
    g.stateTried = true;
    unsigned char record[16];
    if (!PlatformReadSmallFile("state", record, sizeof record)) return RandomSequence(g);
    std::uint64_t t = 0;
    for (int i = 7; i >= 0; --i) t = (t << 8) | record[i];
    g.state.timestamp = t;
    std::memcpy(g.state.node, record + 8, 6);
    g.state.clockSequence = static_cast<std::uint16_t>(record[14] | (record[15] << 8));
  }
  if (std::memcmp(g.node, g.state.node, 6) == 0) {
    // The clock went back below the last key: a new sequence number.
    return static_cast<std::uint16_t>(g.state.clockSequence + (timestamp < g.state.timestamp ? 1 : 0));
  }
  return RandomSequence(g);
}

}  // namespace

void GenerateKey(unsigned char (&key)[16]) {
  Generator& g = TheGenerator();
  std::uint64_t reading = ReadClock(g);
  std::uint64_t timestamp;
  std::uint16_t sequence;
  unsigned char node[6];
  for (;;) {
    g.lock.lock();
    if (!g.forkHandlersSet) {
      PlatformOnFork(ForkPrepare, ForkParent, ForkChild);
      g.forkHandlersSet = true;
    }
    if (g.forked) AfterFork(g);
    std::uint64_t waitFor;
    if (NextTimestamp(g, reading, timestamp, waitFor)) break;
    // 1024 ahead of the clock: wait for it to move on, without the lock, so
    // that waiting threads do not hold up each other.
    g.lock.unlock();
    do {
      Relax();
      reading = ReadClock(g);
    } while (reading < waitFor);
  }
  g.last = timestamp;
  g.started = true;
  EnsureNode(g);
  sequence = ClockSequence(g, timestamp);
  g.state.timestamp = timestamp;
  std::memcpy(g.state.node, g.node, 6);
  g.state.clockSequence = sequence;
  std::memcpy(node, g.node, 6);
  g.lock.unlock();

  const std::uint32_t timeLow = static_cast<std::uint32_t>(timestamp);
  const std::uint16_t timeMid = static_cast<std::uint16_t>(timestamp >> 32);
  const std::uint16_t timeHigh = static_cast<std::uint16_t>(((timestamp >> 48) & 0x0fff) | 0x1000);
  for (int i = 0; i < 4; ++i) key[i] = static_cast<unsigned char>(timeLow >> (8 * i));
  key[4] = static_cast<unsigned char>(timeMid);
  key[5] = static_cast<unsigned char>(timeMid >> 8);
  key[6] = static_cast<unsigned char>(timeHigh);
  key[7] = static_cast<unsigned char>(timeHigh >> 8);
  key[8] = static_cast<unsigned char>(((sequence >> 8) & 0x3f) | 0x80);
  key[9] = static_cast<unsigned char>(sequence);
  std::memcpy(key + 10, node, 6);
}

void SetClockForTesting(ClockFunction clock) {
  Generator& g = TheGenerator();
  g.clock.store(clock, std::memory_order_relaxed);
}

void ResetGeneratorForTesting() {
  Generator& g = TheGenerator();
  g.lock.lock();
  g.started = false;
  g.last = g.runStart = 0;
  g.nodeReady = g.nodeFromFile = false;
  std::memset(g.node, 0, sizeof g.node);
  g.stateTried = false;
  g.state = GeneratorState();
  g.seeded = false;
  g.forked = false;
  g.lock.unlock();
}

}  // namespace internal
}  // namespace Quarn
