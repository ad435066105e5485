// The generator of time-based keys as a type: eras, set-backs, the
// lock-free path of every key of an era and the locked path of the rare
// events that end one. Everything it needs from outside (the clock, the
// random draws, the fork epoch, the files, the host-wide claim, and the
// points where a test may pause a key) comes from its Environment, so that
// the process-wide instance (identity/Generator.cpp) calls the platform
// directly and a test builds its own instance on a fake one.
//
// An era is the stretch between two rare events; its clock sequence and
// node (the key bytes 8-15, `tail`) and its `base`, a timestamp at or below
// every timestamp of the era, are fixed while it lasts. Its run state is one
// word (identity/RunState.h) that every key moves on with one swap; a new
// run, too, is one swap, so the common key of a caller that does other work
// between keys takes no lock either. The word's tag makes a swap computed
// from one era's base and tail fail against any word of the next era.
//
// `epoch` brackets the publication of an era like a sequence lock: odd while
// none is published, even while one is, two more for every event. A key is
// kept only when `epoch` reads the same even value before it loads `tail`
// and `base` and after its swap; the tag check comes first, the epoch check
// guards against a word that came back to the same value after 512 events.
//
// A set-back is decided only from a clock reading taken after the run state
// it is compared with was loaded, so a reading that merely predates another
// thread's new run never counts as one, and one set-back moves the sequence
// on once. An era is closed before the locked path reads the run state it
// starts the next era from, so no key of the old era is kept that the new
// era does not count.
//
// Rare events: the first key (node, "state", clock sequence), made by one
// caller while the others wait for it; and under the lock, a clock set back
// (the next clock sequence), the first key in a child after fork (a fresh
// sequence that no ancestor used, a fresh node unless "nodeid" gave it),
// and a new base when the clock has moved about 2^44 units (some 20 days)
// past the era's. The lock is a std::mutex: a waiter sleeps, so a waiting
// thread of higher priority never keeps a preempted holder from running.
// The callers that wait for the first key yield the processor meanwhile.
//
// The Environment provides, all noexcept:
//   std::uint64_t Now()            a clock reading, 100-ns units since 1582-10-15
//   void Pause(PausePoint)         nothing, except in tests
//   void Starting()                called before the first key takes the lock
//                                  (by each caller that finds the generator
//                                  not started), before the files are read
//   std::uint64_t ForkEpoch()      changes in every child after fork (hot path)
//   std::uint64_t Random()         64 random bits, fresh in every child
//   bool ReadNodeFile(node)        "nodeid", see PlatformReadSmallFile
//   bool ReadStateFile(record, claimed)   "state", see PlatformReadAndClaimFile
//   void DigestNode(node)          a node of this process's own (DigestHostNode)
//   bool ClaimHostWide(name)       see PlatformClaimHostWide

#ifndef QUARN_IDENTITY_KEYGENERATOR_H_
#define QUARN_IDENTITY_KEYGENERATOR_H_

#include <atomic>
#include <cstring>
#include <mutex>

#include "identity/Generator.h"
#include "identity/NodeRecord.h"
#include "identity/RunState.h"
#include "platform/ByteOrder.h"
#include "platform/Config.h"
#include "platform/Cpu.h"

namespace Quarn {
namespace internal {

// Where a key may be paused by a test's environment.
enum class PausePoint {
  kEraRead,        // a lock-free key has read the era and the clock, not yet the run state
  kBeforeSwap,     // ... and the run state, before its swap
  kNewBase,        // the locked path closed the era for a new base and read the run state
  kEnteringLock,   // a key is about to take the lock
};

// The era's key bytes 8-15: the clock sequence with the variant bits, then
// the node.
inline std::uint64_t TailOf(std::uint16_t sequence, const unsigned char (&node)[6]) noexcept {
  unsigned char bytes[8];
  bytes[0] = static_cast<unsigned char>(((sequence >> 8) & 0x3f) | 0x80);
  bytes[1] = static_cast<unsigned char>(sequence);
  std::memcpy(bytes + 2, node, 6);
  std::uint64_t tail;
  std::memcpy(&tail, bytes, 8);
  return tail;
}

inline KeyRun MakeRun(std::uint64_t first, std::size_t count, std::uint64_t tail) noexcept {
  KeyRun run;
  run.first = first;
  run.count = count;
  std::memcpy(run.tail, &tail, 8);
  return run;
}

template <class Environment>
class KeyGenerator {
 public:
  constexpr explicit KeyGenerator(Environment environment) noexcept : env_(environment) {}
  KeyGenerator(const KeyGenerator&) = delete;
  KeyGenerator& operator=(const KeyGenerator&) = delete;

  // One key; see GenerateKey.
  inline void Generate(unsigned char (&key)[16]) noexcept;
  // A run of keys; see ReserveKeys.
  KeyRun Reserve(std::size_t wanted) noexcept { return Reserve(wanted, nullptr, false); }

  // Around fork() in the process-wide instance: the lock is held across it,
  // so that the child never finds it held by a thread it does not have, and
  // no thread is inside a read of the files (whose calls may hold locks of
  // their own, as a sanitizer's do): a fork waits for the reads under way,
  // and a read waits for the fork.
  void LockForFork() noexcept;
  void UnlockAfterFork() noexcept {
    forking_.store(false);
    lock_.unlock();
  }

  Environment& environment() noexcept { return env_; }

 private:
  // What a lock-free key reads before its swap.
  struct Look {
    std::uint64_t era;
    std::uint64_t tail;
    std::uint64_t base;
    std::uint64_t reading;
    std::uint64_t word;
  };
  // A clock reading taken after the run state `word` was loaded, which the
  // locked path may use instead of a reading of its own while `word` stands.
  struct Confirmed {
    std::uint64_t word;
    std::uint64_t reading;
  };

  static bool Published(std::uint64_t era) noexcept { return (era & 1) == 0; }

  Look LookAt() noexcept;
  KeyRun Reserve(std::size_t wanted, const Look* seen, bool seenLost) noexcept;
  QUARN_NOINLINE void GenerateSlowly(unsigned char (&key)[16], const Look* seen, bool lost) noexcept;
  KeyRun LockedReserve(std::size_t wanted, const Confirmed* confirmed) noexcept;
  std::uint64_t WaitForClock(std::uint64_t reading, std::uint64_t ticks) noexcept;

  // Under the lock.
  void CloseEra() noexcept { epoch_.store(epoch_.load() | 1); }
  void OpenEra(std::uint64_t base, std::uint64_t offset, std::uint64_t lead) noexcept;
  KeyRun StartEra(std::uint64_t reading, std::size_t wanted) noexcept;
  bool StartOnce(const NodeFacts& facts, std::size_t wanted, KeyRun& run) noexcept;
  void Start(const NodeFacts& facts) noexcept;
  void AfterFork() noexcept;
  NodeFacts ReadFacts() noexcept;
  std::uint16_t RandomSequence() noexcept { return static_cast<std::uint16_t>(env_.Random()); }

  Environment env_;

  // Read by every key, written only by rare events: one cache line that
  // stays shared among the processors.
  alignas(64) std::atomic<std::uint64_t> epoch_{1};  // odd: no era published
  std::atomic<std::uint64_t> tail_{0};               // the era's key bytes 8-15
  std::atomic<std::uint64_t> base_{0};               // the era's base timestamp
  std::atomic<std::uint64_t> forks_{0};              // the fork epoch of the process's state
  std::atomic<bool> started_{false};                 // the first key has been made
  std::atomic<std::uint64_t> starter_{0};            // the fork epoch of the caller making it
  std::atomic<int> readers_{0};                      // callers reading the files or making the first key
  std::atomic<bool> forking_{false};                 // a fork is under way

  // Written by every key: the run state of the era.
  alignas(64) std::atomic<std::uint64_t> word_{0};

  // The rest only under the lock, or by the caller that makes the first key.
  alignas(64) std::mutex lock_;
  std::uint16_t sequence_ = 0;
  SequenceHistory history_;
  bool nodeFromFile_ = false;
  unsigned char node_[6] = {};
};

// One key in one pass: Reserve's first look and swap for a run of one,
// written straight from registers. Everything else (no era, a child after
// fork, another era, a set-back, a wait, a new base, a lost swap, an era
// that ended under the swap) goes to Reserve with what the pass saw.
template <class Environment>
inline void KeyGenerator<Environment>::Generate(unsigned char (&key)[16]) noexcept {
  const std::uint64_t era = epoch_.load();
  if (!Published(era)) return GenerateSlowly(key, nullptr, false);
  // The reading is taken after the era is read, so that a reading from
  // before a set-back never meets the era that the set-back opened.
  const std::uint64_t reading = env_.Now();
  const std::uint64_t tail = tail_.load();
  const std::uint64_t base = base_.load();
  env_.Pause(PausePoint::kEraRead);
  PrefetchForWrite(&word_);
  std::uint64_t word = word_.load();
  if (env_.ForkEpoch() != forks_.load(std::memory_order_relaxed)) return GenerateSlowly(key, nullptr, false);
  env_.Pause(PausePoint::kBeforeSwap);
  const Step step = Allowed(reading, base, word);
  if ((word & kTagMask) != TagBits(era) || (step != Step::kTake && step != Step::kNewRun)) {
    const Look seen{era, tail, base, reading, word};
    return GenerateSlowly(key, &seen, false);
  }
  const std::uint64_t next = NextOfOne(step, reading, base, word);
  if (!word_.compare_exchange_strong(word, next)) {
    const Look seen{era, tail, base, reading, word};
    return GenerateSlowly(key, &seen, true);
  }
  if (epoch_.load() != era) return GenerateSlowly(key, nullptr, false);  // the era ended: made again
  StoreLittle64(key, ((base + OffsetOf(next)) & kTimestampBits) | kVersion1);
  std::memcpy(key + 8, &tail, 8);
}

template <class Environment>
void KeyGenerator<Environment>::GenerateSlowly(unsigned char (&key)[16], const Look* seen, bool lost) noexcept {
  const KeyRun run = Reserve(1, seen, lost);
  ComposeKey(run, run.first, key);
}

// An era of a state from before a fork counts as none: the locked path
// starts the child afresh.
template <class Environment>
typename KeyGenerator<Environment>::Look KeyGenerator<Environment>::LookAt() noexcept {
  Look look{epoch_.load(), 0, 0, 0, 0};
  if (!Published(look.era)) return look;
  look.reading = env_.Now();
  look.tail = tail_.load();
  look.base = base_.load();
  env_.Pause(PausePoint::kEraRead);
  PrefetchForWrite(&word_);
  look.word = word_.load();
  if (env_.ForkEpoch() != forks_.load(std::memory_order_relaxed)) look.era = 1;
  env_.Pause(PausePoint::kBeforeSwap);
  return look;
}

// The common path of both ways in: lock-free while an era is published and
// the reading allows the next timestamps. `seen`, when not null, is a look
// of this call already taken (whose swap, if it tried one, failed and left
// the newer state in `seen->word`: `seenLost`), used in place of the first.
template <class Environment>
KeyRun KeyGenerator<Environment>::Reserve(std::size_t wanted, const Look* seen, bool seenLost) noexcept {
  Confirmed confirmed{0, 0};
  bool haveConfirmed = false;
  for (;;) {
    const Look look = seen != nullptr ? *seen : LookAt();
    seen = nullptr;
    bool locked = !Published(look.era);
    if (!locked) {
      std::uint64_t reading = look.reading;
      std::uint64_t word = look.word;
      // Swaps this call lost to other keys. A key that must wait for the
      // clock waits one unit more for each (up to 8): callers that woke at
      // the same tick then come back at different ones instead of racing
      // again, and the units they skip stay for the keys that follow.
      std::uint64_t lost = seenLost ? 1 : 0;
      seenLost = false;
      bool fresh = false;          // `reading` was taken after `word` was loaded
      bool overtaken = lost != 0;  // `reading` lost a swap (see Allowed)
      while ((word & kTagMask) == TagBits(look.era)) {
        const Step step = Allowed(reading, look.base, word, overtaken);
        if (step == Step::kTake || step == Step::kNewRun) {
          const std::uint64_t next = Next(step, reading, look.base, word, wanted);
          if (word_.compare_exchange_weak(word, next)) {
            if (epoch_.load() != look.era) break;  // the era ended under the key: made again
            const std::uint64_t first = FirstOf(step, reading, look.base, word);
            return MakeRun(first, static_cast<std::size_t>(look.base + OffsetOf(next) + 1 - first), look.tail);
          }
          if (lost < 7) ++lost;
          fresh = false;  // the reading is older than the newer state
          overtaken = true;
          continue;  // another key came first; `word` holds the newer state
        }
        if (step == Step::kWait) {
          reading = WaitForClock(reading, 1 + lost);
          word = word_.load();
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
          word = word_.load();
          reading = env_.Now();
          continue;
        }
        locked = true;  // a set-back to confirm, or a new base
        confirmed = {word, reading};
        haveConfirmed = fresh;
        break;
      }
      if (!locked) continue;  // another era: read it afresh
    }
    const KeyRun run = LockedReserve(wanted, haveConfirmed ? &confirmed : nullptr);
    haveConfirmed = false;
    if (run.count != 0) return run;
    WaitForClock(run.first, 1);
  }
}

// Spins until the clock shows `ticks` units more than `reading`, or less
// (a clock set back during the wait ends it at once).
template <class Environment>
std::uint64_t KeyGenerator<Environment>::WaitForClock(std::uint64_t reading, std::uint64_t ticks) noexcept {
  std::uint64_t now;
  do {
    SpinPause();
    now = env_.Now();
  } while (now >= reading && now - reading < ticks);
  return now;
}

}  // namespace internal
}  // namespace Quarn

// The rare events' half: eras, set-backs, the first key, a child after fork.
#include "identity/KeyGeneratorEras.h"  // IWYU pragma: export

#endif  // QUARN_IDENTITY_KEYGENERATOR_H_
