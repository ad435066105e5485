// The generator's process-wide state: a lock-free path for every key of an
// era, and a locked path for the rare events that end one.
//
// An era is the stretch between two rare events; its clock sequence and
// node (the key bytes 8-15, `tail`) and its `base`, a timestamp at or below
// every timestamp of the era, are fixed while it lasts. The run state of the
// era is one 64-bit word that every key moves on with one compare-and-swap:
//
//   bits  0-43  last - base: the last timestamp handed out
//   bits 44-54  last - start, at most 2047: how far the last timestamp lies
//               above the clock reading that began the current run
//   bits 55-63  the era's tag, (epoch / 2) mod 512
//
// A new run (the clock passed the last timestamp) is one more swap of that
// word, so the common key of a caller that does other work between keys
// takes no lock either. The tag makes a swap that was computed from one
// era's base and tail fail against any word of the next era, so no
// timestamp is ever paired with another era's clock sequence, and a thread
// that read the clock before a set-back cannot carry the old clock values
// into the new era (which would make later keys see a second set-back).
//
// `epoch` brackets the publication of an era like a sequence lock: odd while
// none is published, even while one is, two more for every event. A key is
// kept only when `epoch` reads the same even value before it loads `tail`
// and `base` and after its swap; the tag check comes first, the epoch check
// guards against a word that came back to the same value after 512 events.
//
// A set-back is decided only from a clock reading taken after the run state
// it is compared with was loaded (a key reads the clock once more before it
// goes to the lock), so a reading that merely predates another thread's new
// run never counts as one, and one set-back moves the sequence on once.
//
// Rare events, all under the lock: the first key of the process (node,
// "state", clock sequence), a clock set back (the next clock sequence), the
// first key of a child after fork (a fresh sequence, and a fresh node unless
// "nodeid" gave it), and a new base when the clock has moved about 2^44
// units (some 20 days) past the era's.
//
// The lock is a std::mutex: a waiter sleeps in the operating system, so a
// thread of higher priority that waits can never keep a preempted holder
// from running.

#include "identity/Generator.h"

#include <atomic>
#include <cstring>  // std::memcmp, std::memcpy, std::memset
#include <mutex>
#include <new>  // the mark placed in its block

#include "platform/ByteOrder.h"
#include "platform/Config.h"  // QUARN_NOINLINE
#include "platform/Cpu.h"
#include "platform/Digest.h"
#include "platform/Platform.h"

namespace Quarn {
namespace internal {
namespace {

// A run may run this far ahead of the clock reading that allows its next
// key: one clock value serves at most kRunAhead + 1 keys.
constexpr std::uint64_t kRunAhead = 1024;

// The run-state word (see the top of this file).
constexpr unsigned kLeadShift = 44;
constexpr unsigned kTagShift = 55;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kLeadShift) - 1;
constexpr std::uint64_t kLeadMax = 2047;
constexpr std::uint64_t kTagMask = 511;
// A reading this far above the base needs a new base, so that every
// timestamp a run can reach from it still fits the offset.
constexpr std::uint64_t kRebaseAt = kOffsetMask - 4 * (kRunAhead + 1);

// time_low, time_mid and time_hi_and_version, each least significant byte
// first, are together the 60-bit timestamp with the version 1 above it, as
// one little-endian 64-bit word of the key.
constexpr std::uint64_t kTimestampBits = (std::uint64_t{1} << 60) - 1;
constexpr std::uint64_t kVersion1 = std::uint64_t{1} << 60;

// How many ancestors' clock sequences a child after fork avoids.
constexpr std::size_t kAncestors = 8;

std::uint64_t TagBits(std::uint64_t epoch) noexcept { return ((epoch >> 1) & kTagMask) << kTagShift; }
std::uint64_t OffsetOf(std::uint64_t word) noexcept { return word & kOffsetMask; }
std::uint64_t LeadOf(std::uint64_t word) noexcept { return (word >> kLeadShift) & kLeadMax; }
std::uint64_t Pack(std::uint64_t tagBits, std::uint64_t offset, std::uint64_t lead) noexcept {
  return tagBits | (lead < kLeadMax ? lead : kLeadMax) << kLeadShift | offset;
}

struct Generator {
  // Read by every key, written only by rare events: one cache line that
  // stays shared among the processors.
  alignas(64) std::atomic<std::uint64_t> epoch{1};  // odd: no era published
  std::atomic<std::atomic<std::uint64_t>*> mark{nullptr};  // the process's mark, see below
  std::atomic<std::uint64_t> tail{0};               // the era's key bytes 8-15
  std::atomic<std::uint64_t> base{0};               // the era's base timestamp
  std::atomic<ClockFunction> clock{nullptr};        // null: the platform clock
  std::atomic<PauseFunction> pause{nullptr};        // the testing pause, or null
  std::atomic<std::uint64_t> ownMark{1};  // the mark where the system has no wiped block

  // Written by every key: the run state of the era.
  alignas(64) std::atomic<std::uint64_t> word{0};

  // The rest only under the lock (and in the child's fork handler).
  alignas(64) std::mutex lock;
  bool started = false;  // a key has been made in this process
  bool forked = false;   // set in a child after fork, before its next key
  std::uint16_t sequence = 0;
  std::uint16_t ancestors[kAncestors] = {};  // the nearest ancestors' sequences
  std::size_t ancestorCount = 0;

  bool nodeReady = false;
  bool nodeFromFile = false;
  unsigned char node[6] = {};

  bool seeded = false;
  std::uint64_t engine = 0;  // the private random engine's state
};

// Constant-initialized (std::mutex included): usable by the fork handlers
// from the moment the library is loaded.
Generator theGenerator;

// The process's mark: nonzero, in a block that every child of the process
// finds zeroed (PlatformWipedOnFork), set by the first key. A child made
// without the fork handlers (_Fork(), a raw clone) then finds it zero and
// takes the locked path, which starts it afresh like any child after fork.
// Where no such block exists, `ownMark` serves, and never reads zero. Read
// only while an era is published, which the first key sets up first.
bool MarkWiped(const Generator& g) noexcept {
  return g.mark.load(std::memory_order_acquire)->load(std::memory_order_relaxed) == 0;
}

// Under the lock: writes the epoch.
void SetEpoch(Generator& g, std::uint64_t value) noexcept { g.epoch.store(value); }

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

// Under the lock: ends the published era (keys of it that swap from now on
// are dropped) ...
void CloseEra(Generator& g) noexcept { SetEpoch(g, g.epoch.load() | 1); }

// ... and publishes the next one: `sequence` and `node`, `base`, and the
// run state `offset` and `lead` above it, tagged with the new epoch.
void OpenEra(Generator& g, std::uint64_t base, std::uint64_t offset, std::uint64_t lead) noexcept {
  CloseEra(g);
  const std::uint64_t next = g.epoch.load() + 1;
  g.tail.store(TailOf(g.sequence, g.node));
  g.base.store(base);
  g.word.store(Pack(TagBits(next), offset, lead));
  SetEpoch(g, next);
}

void ForkPrepare() { theGenerator.lock.lock(); }
void ForkParent() { theGenerator.lock.unlock(); }
void ForkChild() {
  Generator& g = theGenerator;
  g.forked = true;
  CloseEra(g);  // the child's next key takes the locked path
  g.lock.unlock();
}

// Under the lock, at the first key: sets the process's mark, in a block
// that children find zeroed where the system has one.
void SetMark(Generator& g) noexcept {
  if (g.mark.load() != nullptr) return;
  void* const block = PlatformWipedOnFork();
  g.mark.store(block != nullptr ? new (block) std::atomic<std::uint64_t>(1) : &g.ownMark,
               std::memory_order_release);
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
    // The system's MD5 failed (CNG on Windows; libmd cannot): random bytes
    // name the node instead.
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
// Called once per process (a child after fork keeps its parent's start and
// never claims); only the testing reset calls it again, and the platform
// then gives up the earlier claim before it takes the next.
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
// parent's and from those of its nearest ancestors (as each stood at its
// fork), and a fresh node where it came from the digest, so that no key of
// the child can equal one of the parent. (A claim on "state" is shared with
// the parent, which keeps using the record's sequence; the child never
// does.)
void AfterFork(Generator& g) noexcept {
  std::memmove(g.ancestors + 1, g.ancestors, (kAncestors - 1) * sizeof g.ancestors[0]);
  g.ancestors[0] = g.sequence;
  if (g.ancestorCount < kAncestors) ++g.ancestorCount;
  Seed(g);
  if (!g.nodeFromFile) DigestNode(g.node);
  std::uint16_t sequence;
  bool taken;
  do {
    sequence = RandomSequence(g);
    taken = false;
    for (std::size_t i = 0; i < g.ancestorCount; ++i) {
      taken = taken || ((sequence ^ g.ancestors[i]) & 0x3fff) == 0;
    }
  } while (taken);
  g.sequence = sequence;
}

// What a clock reading allows after the era's run state.
enum class Step {
  kTake,     // the next timestamps, last + 1 onwards
  kNewRun,   // the clock passed the last timestamp: a run starts at the reading
  kSetBack,  // below the base or the run's start, or more than kRunAhead below the last
  kRebase,   // so far above the base that the era needs a new one
  kWait,     // kRunAhead ahead of the clock: wait for a new clock value
};

// `overtaken`: the reading lost a swap to another key, so it may well
// predate the start of the run in `word` without any set-back. Such a
// reading still takes the next timestamps while they lie within kRunAhead
// of it, instead of reading the clock again; a set-back that it hides is
// found by the next key whose reading was not overtaken.
Step Classify(std::uint64_t reading, std::uint64_t base, std::uint64_t word, bool overtaken = false) noexcept {
  if (reading < base) return Step::kSetBack;
  const std::uint64_t r = reading - base;
  if (r >= kRebaseAt) return Step::kRebase;
  const std::uint64_t last = OffsetOf(word);
  if (r > last) return Step::kNewRun;
  // The lead saturates at kLeadMax, where the second test decides alone.
  if ((!overtaken && r + LeadOf(word) < last) || r + kRunAhead < last) return Step::kSetBack;
  if (last - r < kRunAhead) return Step::kTake;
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

// The run state after the run that a reading of kTake or kNewRun allows
// after `word` ...
std::uint64_t Next(Step step, std::uint64_t reading, std::uint64_t base, std::uint64_t word,
                   std::size_t wanted) noexcept {
  const std::uint64_t tagBits = word & (kTagMask << kTagShift);
  const std::uint64_t last = OffsetOf(word);
  const std::uint64_t r = reading - base;
  if (step == Step::kTake) {
    const std::size_t count = RunLength(wanted, r + kRunAhead - last);
    return Pack(tagBits, last + count, LeadOf(word) + count);
  }
  const std::size_t count = RunLength(wanted, kRunAhead + 1);
  return Pack(tagBits, r + count - 1, count - 1);
}

// ... and that run, from the states before and after it.
KeyRun RunOf(Step step, std::uint64_t reading, std::uint64_t base, std::uint64_t word,
             std::uint64_t next, std::uint64_t tail) noexcept {
  const std::uint64_t first = step == Step::kTake ? base + OffsetOf(word) + 1 : reading;
  return MakeRun(first, static_cast<std::size_t>(base + OffsetOf(next) + 1 - first), tail);
}

// Spins until the clock shows `ticks` units more than `reading`, or less
// (a clock set back during the wait ends it at once).
std::uint64_t WaitForClock(const Generator& g, std::uint64_t reading, std::uint64_t ticks = 1) noexcept {
  std::uint64_t now;
  do {
    SpinPause();
    now = ReadClock(g);
  } while (now >= reading && now - reading < ticks);
  return now;
}

// Under the lock: a new era, whose first run starts at `reading`.
KeyRun StartEra(Generator& g, std::uint64_t reading, std::size_t wanted) noexcept {
  const std::size_t count = RunLength(wanted, kRunAhead + 1);
  OpenEra(g, reading, count - 1, count - 1);
  return MakeRun(reading, count, g.tail.load());
}

// A clock reading taken after the run state `word` was loaded, which the
// locked path may use instead of a reading of its own while `word` stands.
struct Confirmed {
  std::uint64_t word;
  std::uint64_t reading;
};

// The locked path. Returns a run, or one of no keys whose `first` is the
// reading the caller must wait for the clock to leave.
KeyRun LockedReserve(Generator& g, std::size_t wanted, const Confirmed* confirmed) noexcept {
  std::lock_guard<std::mutex> hold(g.lock);
  if (g.mark.load() != nullptr && MarkWiped(g)) {
    // A child made without the fork handlers: the block was wiped.
    g.forked = true;
    CloseEra(g);
    g.mark.load()->store(1);
  }
  if ((g.epoch.load() & 1) != 0) {
    // No era published: the first key of the process, or of a child.
    if (g.forked) {
      g.forked = false;
      if (g.started) AfterFork(g);
    }
    if (!g.started) {
      SetMark(g);
      EnsureNode(g);
      const std::uint64_t reading = ReadClock(g);
      g.sequence = FirstSequence(g, reading);
      g.started = true;
      return StartEra(g, reading, wanted);
    }
    return StartEra(g, ReadClock(g), wanted);
  }
  for (;;) {
    // The reading is taken after `word` is loaded, so no key that `word`
    // counts can come from a later reading: a set-back decided here is real.
    const std::uint64_t word = g.word.load();
    const std::uint64_t reading =
        confirmed != nullptr && confirmed->word == word ? confirmed->reading : ReadClock(g);
    confirmed = nullptr;
    const std::uint64_t base = g.base.load();
    const Step step = Classify(reading, base, word);
    switch (step) {
      case Step::kTake:
      case Step::kNewRun: {
        const std::uint64_t next = Next(step, reading, base, word, wanted);
        std::uint64_t expected = word;
        if (g.word.compare_exchange_strong(expected, next)) {
          return RunOf(step, reading, base, word, next, g.tail.load());
        }
        break;
      }
      case Step::kSetBack:
        // The clock went back: the next clock sequence, in a new era.
        g.sequence = static_cast<std::uint16_t>(g.sequence + 1);
        return StartEra(g, reading, wanted);
      case Step::kRebase: {
        // The same sequence in a new era: from the reading when the clock
        // passed the last timestamp, else from the run's start (or, with
        // the lead saturated, below it), which every later timestamp lies
        // above.
        const std::uint64_t last = base + OffsetOf(word);
        if (reading > last) return StartEra(g, reading, wanted);
        const std::uint64_t lead = LeadOf(word);
        OpenEra(g, last - lead, lead, lead);
        break;
      }
      case Step::kWait:
        return MakeRun(reading, 0, 0);
    }
  }
}

// What a lock-free key reads before its swap: the era and, while one is
// published, its tail and base, a clock reading and the run state.
struct Look {
  std::uint64_t era;
  std::uint64_t tail;
  std::uint64_t base;
  std::uint64_t reading;
  std::uint64_t word;
};

bool Published(std::uint64_t era) noexcept { return (era & 1) == 0; }

// An era of a process whose mark is wiped (a child made without the fork
// handlers) counts as none: the locked path starts the child afresh.
Look LookAt(Generator& g) noexcept {
  Look look{g.epoch.load(), 0, 0, 0, 0};
  if (!Published(look.era)) return look;
  if (MarkWiped(g)) {
    look.era = 1;
    return look;
  }
  look.tail = g.tail.load();
  look.base = g.base.load();
  // Taken after the era is read, so a reading from before a set-back never
  // meets the era that the set-back opened.
  look.reading = ReadClock(g);
  PrefetchForWrite(&g.word);
  look.word = g.word.load();
  const PauseFunction pause = g.pause.load(std::memory_order_relaxed);
  if (pause != nullptr) pause();
  return look;
}

// The common path, shared by both ways in: lock-free while an era is
// published and the reading allows the next timestamps. `seen`, when not
// null, is a look of this call already taken (whose swap, if it tried one,
// failed and left the newer state in `seen->word`), used in place of the
// first.
KeyRun Reserve(std::size_t wanted, const Look* seen = nullptr, bool seenLost = false) noexcept {
  Generator& g = theGenerator;
  Confirmed confirmed{0, 0};
  bool haveConfirmed = false;
  for (;;) {
    std::atomic<std::uint64_t>& epoch = g.epoch;
    const Look look = seen != nullptr ? *seen : LookAt(g);
    seen = nullptr;
    const std::uint64_t era = look.era;
    bool locked = !Published(era);
    if (!locked) {
      const std::uint64_t tail = look.tail;
      const std::uint64_t base = look.base;
      std::uint64_t reading = look.reading;
      std::uint64_t word = look.word;
      // Swaps this call lost to other keys. A key that must wait for the
      // clock waits one unit more for each (up to 8): callers that woke at
      // the same tick then come back at different ones instead of racing
      // again, and the units they skip stay for the keys that follow.
      std::uint64_t lost = seenLost ? 1 : 0;
      seenLost = false;
      bool fresh = false;  // `reading` was taken after `word` was loaded
      bool overtaken = lost != 0;  // `reading` lost a swap (see Classify)
      while ((word & (kTagMask << kTagShift)) == TagBits(era)) {
        const Step step = Classify(reading, base, word, overtaken);
        if (step == Step::kTake || step == Step::kNewRun) {
          const std::uint64_t next = Next(step, reading, base, word, wanted);
          if (g.word.compare_exchange_weak(word, next)) {
            if (epoch.load() == era) return RunOf(step, reading, base, word, next, tail);
            break;  // the era ended under the key: dropped, made again
          }
          if (lost < 7) ++lost;
          fresh = false;  // the reading is older than the newer state
          overtaken = true;
          continue;  // another key came first; `word` holds the newer state
        }
        if (step == Step::kWait) {
          reading = WaitForClock(g, reading, 1 + lost);
          word = g.word.load();
          fresh = false;
          overtaken = false;
          continue;
        }
        if (step == Step::kSetBack && !fresh) {
          // Most often a reading older than a run that another thread
          // started since: read the clock again, after the state, and look
          // once more before the lock.
          fresh = true;
          overtaken = false;
          word = g.word.load();
          reading = ReadClock(g);
          continue;
        }
        locked = true;  // a set-back to confirm, or a new base
        confirmed = {word, reading};
        haveConfirmed = fresh;
        break;
      }
      if (!locked) continue;  // another era: read it afresh
    }
    const KeyRun run = LockedReserve(g, wanted, haveConfirmed ? &confirmed : nullptr);
    haveConfirmed = false;
    if (run.count != 0) return run;
    WaitForClock(g, run.first);
  }
}

}  // namespace

KeyRun ReserveKeys(std::size_t wanted) noexcept { return Reserve(wanted); }

void ComposeKey(const KeyRun& run, std::uint64_t timestamp, unsigned char (&key)[16]) noexcept {
  StoreLittle64(key, (timestamp & kTimestampBits) | kVersion1);
  std::memcpy(key + 8, run.tail, 8);
}

namespace {

// Where GenerateKey's single pass cannot decide: Reserve, from what the pass
// saw (`seen`; an era not published: look afresh) and whether its swap lost
// (`lost`). Kept out of line, so that the single pass stays small.
constexpr Look kLookAfresh{1, 0, 0, 0, 0};
QUARN_NOINLINE void GenerateSlowly(unsigned char (&key)[16], Look seen, bool lost) noexcept {
  const KeyRun run = Reserve(1, Published(seen.era) ? &seen : nullptr, lost);
  ComposeKey(run, run.first, key);
}

// One key in one pass: Reserve's first look and swap for a run of one,
// specialised to the two steps a single key can take at once (the next
// timestamp of the run, or a new run at the reading) and written straight
// from registers. Everything else (no era, a set-back, a wait, a new base, a
// lost swap, an era that ended under the swap) goes to Reserve with what the
// pass saw. `kSeams`: the pass honours the testing clock and pause; without,
// it reads the platform clock and calls nothing but it.
template <bool kSeams>
inline void KeyPass(Generator& g, unsigned char (&key)[16]) noexcept {
  std::atomic<std::uint64_t>& epoch = g.epoch;
  const std::uint64_t era = epoch.load();
  if (!Published(era)) return GenerateSlowly(key, kLookAfresh, false);
  // The reading is taken after the era is read, as in LookAt; the era's
  // tail and base may be loaded after it, before the swap, and only the
  // era then has to live across the clock call.
  const std::uint64_t reading = kSeams ? ReadClock(g) : PlatformFileTime() + kGregorianTo1601;
  const std::uint64_t tail = g.tail.load();
  const std::uint64_t base = g.base.load();
  PrefetchForWrite(&g.word);
  std::uint64_t word = g.word.load();
  if (MarkWiped(g)) return GenerateSlowly(key, kLookAfresh, false);  // a child: LookAt decides
  if (kSeams) {
    const PauseFunction pause = g.pause.load(std::memory_order_relaxed);
    if (pause != nullptr) pause();
  }
  // The bounds of the two steps, from the era and the run state alone, so
  // that the reading meets nothing but comparisons before the swap. The
  // next timestamp is allowed from `takeFrom` (no more below the last than
  // the run's lead, and less than kRunAhead), a new run above `last`, and
  // neither from `rebaseAt` on. A saturated lead leaves the next timestamp
  // to Reserve (`takeFrom` then lies above `last`), so that the step below
  // never meets it.
  const std::uint64_t last = base + OffsetOf(word);
  const std::uint64_t lead = LeadOf(word);
  const std::uint64_t below =
      lead < kRunAhead - 1 ? lead : lead < kLeadMax ? kRunAhead - 1 : ~std::uint64_t{0};
  const std::uint64_t takeFrom = last - below;
  const std::uint64_t rebaseAt = base + kRebaseAt;
  const std::uint64_t tagBits = word & (kTagMask << kTagShift);
  if (tagBits != TagBits(era) || reading < takeFrom || reading >= rebaseAt) {
    // Another era, a set-back to confirm, a wait, a new base, a saturated lead.
    return GenerateSlowly(key, {era, tail, base, reading, word}, false);
  }
  // A new run at the reading (lead 0), or the next timestamp (one more lead).
  const std::uint64_t next =
      reading > last ? tagBits | (reading - base) : word + 1 + (std::uint64_t{1} << kLeadShift);
  if (!g.word.compare_exchange_strong(word, next)) {
    return GenerateSlowly(key, {era, tail, base, reading, word}, true);
  }
  if (epoch.load() != era) return GenerateSlowly(key, kLookAfresh, false);  // the era ended: made again
  StoreLittle64(key, ((base + OffsetOf(next)) & kTimestampBits) | kVersion1);
  std::memcpy(key + 8, &tail, 8);
}

// The pass with the testing seams, out of line: only tests set them.
QUARN_NOINLINE void KeyPassWithSeams(Generator& g, unsigned char (&key)[16]) noexcept {
  KeyPass<true>(g, key);
}

}  // namespace

void GenerateKey(unsigned char (&key)[16]) noexcept {
  Generator& g = theGenerator;
  if (g.clock.load(std::memory_order_relaxed) != nullptr ||
      g.pause.load(std::memory_order_relaxed) != nullptr) {
    return KeyPassWithSeams(g, key);
  }
  KeyPass<false>(g, key);
}

void SetClockForTesting(ClockFunction clock) {
  theGenerator.clock.store(clock, std::memory_order_relaxed);
}

ClockFunction ClockForTesting() noexcept {
  return theGenerator.clock.load(std::memory_order_relaxed);
}

void SetPauseForTesting(PauseFunction pause) {
  theGenerator.pause.store(pause, std::memory_order_relaxed);
}

void ResetGeneratorForTesting() {
  Generator& g = theGenerator;
  std::lock_guard<std::mutex> hold(g.lock);
  CloseEra(g);
  g.word.store(0);
  g.base.store(0);
  g.started = false;
  g.forked = false;
  g.sequence = 0;
  std::memset(g.ancestors, 0, sizeof g.ancestors);
  g.ancestorCount = 0;
  g.nodeReady = g.nodeFromFile = false;
  std::memset(g.node, 0, sizeof g.node);
  g.seeded = false;
  g.engine = 0;
}

}  // namespace internal
}  // namespace Quarn
