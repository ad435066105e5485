// What every part of the benchmark program shares: the plain 16-byte key of
// the baselines, pools of keys from a fixed seed, and the measuring loops of
// the container benchmarks.
//
// Every operation cycles through a pool of different keys or texts so that
// neither the compiler nor the branch predictor sees one value over and over.
// Container benchmarks report one item per member handled, so
// items_per_second gives the time per add, lookup, removal or step; building
// benchmarks also report the heap bytes per member that the program's own
// allocation counter saw (requested, and what malloc really set aside).

#ifndef QUARN_BENCH_BENCHINPUTS_H_
#define QUARN_BENCH_BENCHINPUTS_H_

#include <benchmark/benchmark.h>

#include <cstddef>  // std::size_t
#include <cstdint>  // std::int64_t item counts
#include <memory>   // std::unique_ptr for the containers built per iteration
#include <vector>   // the pools

#include "HeapCounter.h"
#include "PlainKey.h"  // Key16, MemcmpLess, PlainSet
#include "Quarn/Identities.h"

namespace quarn_bench {

constexpr std::size_t kPool = 4096;  // a power of two
constexpr std::size_t kPoolMask = kPool - 1;

// kPool distinct random keys shaped like fresh ones (version 1, RFC 4122
// variant), the same in every run.
const std::vector<Key16>& PoolKeys();

// `count` distinct keys and, separately, the same keys in another order, as
// plain keys and as identities. Made once per count and kept.
struct KeySet {
  std::vector<Key16> keys;
  std::vector<Key16> shuffled;
  std::vector<Quarn::Identity> identities;
  std::vector<Quarn::Identity> shuffledIdentities;
};
const KeySet& Keys(std::size_t count);

// The literal hyphenated formatting: sprintf with the two-digit format.
void LiteralToString(const unsigned char* key, char (&text)[37]);

// The benchmark's argument: the number of members.
inline std::size_t Members(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

void SetMemoryCounters(benchmark::State& state, const HeapCount& count, std::size_t members);

// Builds a fresh container per iteration with `fill` (its release is not
// timed); the first build's heap use is reported per member. One item per
// member.
template <class Container, class Fill>
void MeasureBuilds(benchmark::State& state, std::size_t n, Fill fill) {
  bool counted = false;
  for (auto _ : state) {
    HeapCounter counter;
    std::unique_ptr<Container> container(new Container);
    fill(*container);
    const HeapCount count = counter.Stop();
    if (!counted) SetMemoryCounters(state, count, n);
    counted = true;
    state.PauseTiming();
    container.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// Calls `lookup(i)` for i = 0, 1, ..., n-1, 0, ...; one item per call.
template <class Lookup>
void MeasureLookups(benchmark::State& state, std::size_t n, Lookup lookup) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lookup(i));
    if (++i == n) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}

// The container benchmarks' sizes.
#define QUARN_SIZES ->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond)

}  // namespace quarn_bench

#endif  // QUARN_BENCH_BENCHINPUTS_H_
