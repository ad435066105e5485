// The rare events of the generator type (identity/KeyGenerator.h), all but
// the files' reads and the first key under its lock: publishing an era, the
// first key's node and sequence, a child's fresh start after fork, and the
// locked path that decides set-backs and new bases. Included by
// identity/KeyGenerator.h only.

#ifndef QUARN_IDENTITY_KEYGENERATORERAS_H_
#define QUARN_IDENTITY_KEYGENERATORERAS_H_

#include <thread>  // std::this_thread::yield while a fork and a read, or two first keys, wait

namespace Quarn {
namespace internal {

// Publishes the next era: the sequence and node, `base`, and the run state
// `offset` and `lead` above it, tagged with the new epoch.
template <class Environment>
void KeyGenerator<Environment>::OpenEra(std::uint64_t base, std::uint64_t offset, std::uint64_t lead) noexcept {
  CloseEra();
  const std::uint64_t next = epoch_.load() + 1;
  tail_.store(TailOf(sequence_, node_));
  base_.store(base);
  word_.store(Pack(TagBits(next), offset, lead));
  epoch_.store(next);
}

// A new era, whose first run starts at `reading`.
template <class Environment>
KeyRun KeyGenerator<Environment>::StartEra(std::uint64_t reading, std::size_t wanted) noexcept {
  const std::size_t count = wanted < kRunAhead + 1 ? wanted : static_cast<std::size_t>(kRunAhead + 1);
  OpenEra(reading, count - 1, count - 1);
  return MakeRun(reading, count, tail_.load());
}

// The files, read by a caller that found the generator not started, before
// the first key: a slow file system delays that caller alone.
template <class Environment>
void KeyGenerator<Environment>::LockForFork() noexcept {
  lock_.lock();
  forking_.store(true);
  while (readers_.load() != 0) std::this_thread::yield();
}

template <class Environment>
NodeFacts KeyGenerator<Environment>::ReadFacts() noexcept {
  NodeFacts facts;
  facts.nodeFromFile = env_.ReadNodeFile(facts.node);
  if (!facts.nodeFromFile) env_.DigestNode(facts.node);
  bool claimed = false;
  facts.recordClaimed = env_.ReadStateFile(facts.record, &claimed) && claimed;
  return facts;
}

// The first key's node and clock sequence. A "state" record of this node
// gives the sequence (plus one when the record lies ahead of the clock),
// but only to the one process that holds the record's claim: other
// processes running at once with the same files draw a random one, as for a
// record of another node. With a node from "nodeid", the pair is claimed
// host-wide too, so that copies of the files claimed by other processes
// (another directory, a container) yield the sequence to the first: the
// loser draws a random one (and claims that, up to 8 draws).
template <class Environment>
void KeyGenerator<Environment>::Start(const NodeFacts& facts) noexcept {
  std::memcpy(node_, facts.node, 6);
  nodeFromFile_ = facts.nodeFromFile;
  const std::uint64_t reading = env_.Now();
  std::uint16_t sequence = 0;
  if (!(facts.recordClaimed && SequenceFromRecord(facts.record, node_, reading, &sequence))) {
    sequence = RandomSequence();
  }
  if (nodeFromFile_) {
    char name[kClaimNameSize];
    for (int draws = 0; ClaimName(node_, sequence, name), !env_.ClaimHostWide(name) && draws < 8; ++draws) {
      sequence = RandomSequence();
    }
  }
  sequence_ = sequence;
  history_.Start(sequence);
}

// The first key: one caller starts the generator while the others wait for
// `started_`, and no caller takes the lock before it is set. The caller
// that starts it marks `starter_` with its process's fork epoch and needs
// no lock: in a child forked meanwhile, which lacks that caller, the mark
// is another process's, and a caller of the child starts the generator
// itself. So a child never waits for a thread of its parent, whether the
// fork ran the fork handlers or not (one that races their registration may
// not; see identity/Generator.cpp). False when another caller started it.
template <class Environment>
bool KeyGenerator<Environment>::StartOnce(const NodeFacts& facts, std::size_t wanted, KeyRun& run) noexcept {
  const std::uint64_t mine = env_.ForkEpoch();
  for (;;) {
    if (started_.load()) return false;
    std::uint64_t seen = starter_.load();
    if (seen == mine) {
      std::this_thread::yield();
      continue;
    }
    if (!starter_.compare_exchange_strong(seen, mine)) continue;
    Start(facts);
    forks_.store(mine);
    run = StartEra(env_.Now(), wanted);
    started_.store(true);
    return true;
  }
}

// In a child after fork: a sequence that neither the parent nor its nearest
// ancestors used (their whole ranges, set-backs included), drawn from the
// environment's random source, which a child draws afresh; and a fresh node
// where it came from the digest. (A claim on "state" is shared with the
// parent, which keeps using the record's sequence; the child never does.)
template <class Environment>
void KeyGenerator<Environment>::AfterFork() noexcept {
  history_.Fork();
  if (!nodeFromFile_) env_.DigestNode(node_);
  sequence_ = ChildSequence(history_, [this] { return env_.Random(); });
  history_.Start(sequence_);
}

// The locked path. Returns a run, or one of no keys whose `first` is the
// reading the caller must wait for the clock to leave.
template <class Environment>
KeyRun KeyGenerator<Environment>::LockedReserve(std::size_t wanted, const Confirmed* confirmed) noexcept {
  if (!started_.load()) {
    env_.Starting();
    // The files' reads and the first key count in `readers_`, for which a
    // fork waits (LockForFork), and wait for a fork under way.
    for (;;) {
      readers_.fetch_add(1);
      if (!forking_.load()) break;
      readers_.fetch_sub(1);
      while (forking_.load()) std::this_thread::yield();
    }
    const NodeFacts facts = ReadFacts();
    KeyRun run;
    const bool made = StartOnce(facts, wanted, run);
    readers_.fetch_sub(1);
    if (made) return run;
  }
  env_.Pause(PausePoint::kEnteringLock);
  std::lock_guard<std::mutex> hold(lock_);
  const std::uint64_t forks = env_.ForkEpoch();
  if (forks != forks_.load()) {
    CloseEra();
    AfterFork();
    forks_.store(forks);
    return StartEra(env_.Now(), wanted);
  }
  for (;;) {
    // The reading is taken after `word` is loaded, so no key that `word`
    // counts can come from a later reading: a set-back decided here is real.
    const std::uint64_t word = word_.load();
    const std::uint64_t reading =
        confirmed != nullptr && confirmed->word == word ? confirmed->reading : env_.Now();
    confirmed = nullptr;
    const std::uint64_t base = base_.load();
    const Step step = Allowed(reading, base, word);
    switch (step) {
      case Step::kTake:
      case Step::kNewRun: {
        const std::uint64_t next = Next(step, reading, base, word, wanted);
        std::uint64_t expected = word;
        if (word_.compare_exchange_strong(expected, next)) {
          const std::uint64_t first = FirstOf(step, reading, base, word);
          return MakeRun(first, static_cast<std::size_t>(base + OffsetOf(next) + 1 - first), tail_.load());
        }
        break;
      }
      case Step::kSetBack:
        // The clock went back: the next clock sequence, in a new era.
        sequence_ = static_cast<std::uint16_t>(sequence_ + 1);
        history_.Advance();
        return StartEra(reading, wanted);
      case Step::kRebase: {
        // The same sequence in a new era. The era is closed first, so that
        // no key swapped into the run state from now on is kept, and the
        // run state read after it counts every key that was: from the
        // reading when the clock passed the last timestamp, else from the
        // run's start (or, with the lead saturated, below it), which every
        // later timestamp lies above.
        CloseEra();
        const std::uint64_t closed = word_.load();
        env_.Pause(PausePoint::kNewBase);
        const std::uint64_t last = base + OffsetOf(closed);
        if (reading > last) return StartEra(reading, wanted);
        const std::uint64_t lead = LeadOf(closed);
        OpenEra(last - lead, lead, lead);
        break;
      }
      case Step::kWait:
        return MakeRun(reading, 0, 0);
    }
  }
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_KEYGENERATORERAS_H_
