// The run state's arithmetic, without a generator: what a clock reading
// allows after a run state, and the run state after each step.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "identity/RunState.h"

namespace {

using Quarn::internal::Step;

// What a reading allows after a run state: every boundary of each step.
TEST(RunState, AReadingAllowsOneStep) {
  using Quarn::internal::kRebaseAt;
  using Quarn::internal::Pack;
  using Quarn::internal::TagBits;
  constexpr std::uint64_t base = 1000000;
  const std::uint64_t tag = TagBits(6);
  struct Case {
    const char* what;
    std::uint64_t reading;
    std::uint64_t word;
    bool overtaken;
    Step step;
  };
  // A run whose last timestamp lies 500 above the base, 40 above its start.
  const std::uint64_t run = Pack(tag, 500, 40);
  // A saturated lead, and one just below saturation but above kRunAhead.
  const std::uint64_t saturated = Pack(tag, 5000, 2047);
  const std::uint64_t long_ = Pack(tag, 5000, 1500);
  const Case cases[] = {
      {"below the base", base - 1, run, false, Step::kSetBack},
      {"at the base, below the run's start", base, run, false, Step::kSetBack},
      {"one below the run's start", base + 459, run, false, Step::kSetBack},
      {"one below the run's start, overtaken", base + 459, run, true, Step::kTake},
      {"at the run's start", base + 460, run, false, Step::kTake},
      {"at the last timestamp", base + 500, run, false, Step::kTake},
      {"one past the last timestamp", base + 501, run, false, Step::kNewRun},
      {"just below a new base", base + kRebaseAt - 1, run, false, Step::kNewRun},
      {"at a new base", base + kRebaseAt, run, false, Step::kRebase},
      {"saturated lead, 1023 below the last", base + 5000 - 1023, saturated, false, Step::kTake},
      {"saturated lead, 1024 below the last", base + 5000 - 1024, saturated, false, Step::kWait},
      {"saturated lead, 1025 below the last", base + 5000 - 1025, saturated, false, Step::kSetBack},
      {"long lead, 1024 below the last", base + 5000 - 1024, long_, false, Step::kWait},
      {"long lead, 1025 below the last", base + 5000 - 1025, long_, false, Step::kSetBack},
      {"long lead, 1025 below the last, overtaken", base + 5000 - 1025, long_, true, Step::kSetBack},
      {"a fresh era at its base", base, Pack(tag, 0, 0), false, Step::kTake},
      {"a fresh era, overtaken, below its base", base - 1, Pack(tag, 5, 5), true, Step::kSetBack},
      {"a run past a new base's point, read just below it", base + kRebaseAt - 1,
       Pack(tag, kRebaseAt + 2000, 0), false, Step::kSetBack},
      {"a run past a new base's point, read at its start", base + kRebaseAt - 3,
       Pack(tag, kRebaseAt + 5, 10), false, Step::kTake},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.step, Quarn::internal::Allowed(c.reading, base, c.word, c.overtaken)) << c.what;
  }
}

// The run state after what a step allows: the offset and lead move by the
// keys taken, the lead saturates instead of spilling into the tag, and a run
// never reaches more than kRunAhead past the reading.
TEST(RunState, AStepMovesTheRunStateByTheKeysItTakes) {
  using Quarn::internal::FirstOf;
  using Quarn::internal::Next;
  using Quarn::internal::Pack;
  constexpr std::uint64_t base = 1000000;
  const std::uint64_t tag = Quarn::internal::TagBits(10);
  struct Case {
    const char* what;
    Step step;
    std::uint64_t reading;
    std::uint64_t word;
    std::size_t wanted;
    std::uint64_t next;
    std::uint64_t first;
  };
  const Case cases[] = {
      {"the next timestamp", Step::kTake, base + 480, Pack(tag, 500, 40), 1, Pack(tag, 501, 41), base + 501},
      {"a batch up to kRunAhead past the reading", Step::kTake, base + 480, Pack(tag, 500, 40), 5000,
       Pack(tag, 1504, 1044), base + 501},
      {"a saturated lead stays", Step::kTake, base + 5000, Pack(tag, 5000, 2047), 1, Pack(tag, 5001, 2047),
       base + 5001},
      {"a new run of one", Step::kNewRun, base + 700, Pack(tag, 500, 40), 1, Pack(tag, 700, 0), base + 700},
      {"a new run of a batch", Step::kNewRun, base + 700, Pack(tag, 500, 40), 2000, Pack(tag, 1724, 1024),
       base + 700},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.next, Next(c.step, c.reading, base, c.word, c.wanted)) << c.what;
    EXPECT_EQ(c.first, FirstOf(c.step, c.reading, base, c.word)) << c.what;
  }
}

}  // namespace
