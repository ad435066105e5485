// The run state of an era: one 64-bit word that every key moves on with one
// compare-and-swap, and what a clock reading allows after it. Arithmetic
// only: no memory is read or written here.
//
//   bits  0-43  last - base: the last timestamp handed out, above the era's
//               base
//   bits 44-54  last - start, at most 2047 (saturating): how far the last
//               timestamp lies above the clock reading that began the
//               current run
//   bits 55-63  the era's tag, (epoch / 2) mod 512
//
// A run may run kRunAhead units ahead of the clock reading that allows its
// next key: one clock value serves at most kRunAhead + 1 keys.

#ifndef QUARN_IDENTITY_RUNSTATE_H_
#define QUARN_IDENTITY_RUNSTATE_H_

#include <cstddef>
#include <cstdint>

namespace Quarn {
namespace internal {

constexpr std::uint64_t kRunAhead = 1024;

constexpr unsigned kLeadShift = 44;
constexpr unsigned kTagShift = 55;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kLeadShift) - 1;
constexpr std::uint64_t kLeadMax = 2047;
constexpr std::uint64_t kTagMask = std::uint64_t{511} << kTagShift;
// A reading this far above the base needs a new base, so that every
// timestamp a run can reach from it still fits the offset.
constexpr std::uint64_t kRebaseAt = kOffsetMask - 4 * (kRunAhead + 1);

// The tag bits of the era published at `epoch`.
constexpr std::uint64_t TagBits(std::uint64_t epoch) noexcept {
  return ((epoch >> 1) << kTagShift) & kTagMask;
}
constexpr std::uint64_t OffsetOf(std::uint64_t word) noexcept { return word & kOffsetMask; }
constexpr std::uint64_t LeadOf(std::uint64_t word) noexcept { return (word >> kLeadShift) & kLeadMax; }
constexpr std::uint64_t Pack(std::uint64_t tagBits, std::uint64_t offset, std::uint64_t lead) noexcept {
  return tagBits | (lead < kLeadMax ? lead : kLeadMax) << kLeadShift | offset;
}

// What a clock reading allows after the era's run state.
enum class Step {
  kTake,     // the next timestamps, last + 1 onwards
  kNewRun,   // the clock passed the last timestamp: a run starts at the reading
  kSetBack,  // below the base or the run's start, or more than kRunAhead below the last
  kRebase,   // so far above the base that the era needs a new one
  kWait,     // kRunAhead ahead of the clock: wait for a new clock value
};

// What the run state allows, as bounds on a reading: from `takeFrom` to
// `last` the next timestamps, above `last` a new run, from `rebaseAt` on a
// new base; below `takeFrom` a wait down to `setBackBelow`, and a set-back
// below it. `overtaken`: the reading lost a swap to another key, so it may
// well predate the start of the run in `word` without any set-back. Such a
// reading still takes the next timestamps while they lie within kRunAhead
// of it, instead of reading the clock again; a set-back that it hides is
// found by the next key whose reading was not overtaken.
struct Allowance {
  std::uint64_t setBackBelow;
  std::uint64_t takeFrom;
  std::uint64_t last;
  std::uint64_t rebaseAt;
};

constexpr Allowance AllowanceOf(std::uint64_t base, std::uint64_t word, bool overtaken = false) noexcept {
  const std::uint64_t last = base + OffsetOf(word);
  const std::uint64_t lead = LeadOf(word);
  const std::uint64_t rebaseAt = base + kRebaseAt;
  // The next timestamp lies at most the run's lead above the reading (the
  // run's start), and less than kRunAhead; a reading exactly kRunAhead
  // below the last waits, where the lead (or a lost swap) reaches it.
  const bool far = overtaken || lead >= kRunAhead;
  const std::uint64_t behind = far || lead > kRunAhead - 1 ? kRunAhead - 1 : lead;
  const std::uint64_t from = last > behind ? last - behind : 0;
  const std::uint64_t waitFrom = far && from > 0 ? from - 1 : from;
  const auto clamp = [base, rebaseAt](std::uint64_t x) {
    return x < base ? base : x > rebaseAt ? rebaseAt : x;
  };
  return Allowance{clamp(waitFrom), clamp(from), last, rebaseAt};
}

// The one decision of the generator, made by every key on every path: what
// a clock reading allows.
constexpr Step Allowed(std::uint64_t reading, const Allowance& allowance) noexcept {
  if (reading - allowance.takeFrom < allowance.rebaseAt - allowance.takeFrom) {
    return reading > allowance.last ? Step::kNewRun : Step::kTake;
  }
  if (reading >= allowance.rebaseAt) return Step::kRebase;
  return reading >= allowance.setBackBelow ? Step::kWait : Step::kSetBack;
}

constexpr Step Allowed(std::uint64_t reading, std::uint64_t base, std::uint64_t word,
                       bool overtaken = false) noexcept {
  return Allowed(reading, AllowanceOf(base, word, overtaken));
}

// The run state after the run of at most `wanted` (> 0) keys that a reading
// of kTake or kNewRun allows after `word`.
constexpr std::uint64_t Next(Step step, std::uint64_t reading, std::uint64_t base, std::uint64_t word,
                             std::size_t wanted) noexcept {
  const std::uint64_t tagBits = word & kTagMask;
  const std::uint64_t last = OffsetOf(word);
  const std::uint64_t r = reading - base;
  if (step == Step::kTake) {
    const std::uint64_t room = r + kRunAhead - last;
    const std::uint64_t count = wanted < room ? wanted : room;
    return Pack(tagBits, last + count, LeadOf(word) + count);
  }
  const std::uint64_t count = wanted < kRunAhead + 1 ? wanted : kRunAhead + 1;
  return Pack(tagBits, r + count - 1, count - 1);
}

// The same for a run of one key, as a single key's pass computes it.
constexpr std::uint64_t NextOfOne(Step step, std::uint64_t reading, std::uint64_t base, std::uint64_t word) noexcept {
  return step == Step::kNewRun ? (word & kTagMask) | (reading - base)
                               : word + 1 + (LeadOf(word) < kLeadMax ? std::uint64_t{1} << kLeadShift : 0);
}

// The first timestamp of that run; it ends at base + OffsetOf(next).
constexpr std::uint64_t FirstOf(Step step, std::uint64_t reading, std::uint64_t base,
                                std::uint64_t word) noexcept {
  return step == Step::kTake ? base + OffsetOf(word) + 1 : reading;
}

}  // namespace internal
}  // namespace Quarn

#endif  // QUARN_IDENTITY_RUNSTATE_H_
