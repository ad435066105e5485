// Generation of fresh identities beside one clock reading, libuuid's
// time-based generator and Boost.UUID's random one, on several threads, and
// Identity::generate beside one-by-one generation.

#include <benchmark/benchmark.h>
#include <time.h>       // clock_gettime
#include <uuid/uuid.h>  // the libuuid peer

#include <algorithm>  // std::sort, std::unique for the duplicate check
#include <cstdint>
#include <cstring>    // std::memcmp
#include <mutex>      // the threads' shared collection of keys
#include <vector>

#if defined(QUARN_BENCH_BOOST)
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#endif

#include "BenchInputs.h"
#include "Quarn/Identities.h"

namespace quarn_bench {
namespace {

void Gen_Identity(benchmark::State& state) {
  for (auto _ : state) {
    Quarn::Identity id;
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Gen_Identity);

// Waits, off the clock, until the clock has passed `keys` keys made just now
// (at most one per 100 ns) and two microseconds more.
void WaitForClockToPass(benchmark::State& state, long keys) {
  state.PauseTiming();
  timespec start, now;
  clock_gettime(CLOCK_REALTIME, &start);
  do {
    clock_gettime(CLOCK_REALTIME, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) <
           keys * 100L + 2000);
  state.ResumeTiming();
}

// The cost of one call where timestamps are not the limit. Keys carry
// 100-ns timestamps that rise strictly and may run at most 1024 units ahead
// of the clock, so sustained generation is capped at one key per 100 ns
// (Gen_Identity shows that cap). Here each burst of 1000 keys (below the 1024
// a run may lead the clock by, so no key waits) is followed, off the clock,
// by a wait for the clock to pass the last key's timestamp. A long burst also
// spreads the cost of pausing the timer (a reading of the process's CPU
// time) thinly over its keys.
void Gen_IdentityBurst(benchmark::State& state) {
  constexpr int kBatch = 1000;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      Quarn::Identity id;
      benchmark::DoNotOptimize(id);
    }
    WaitForClockToPass(state, kBatch);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(Gen_IdentityBurst);

// Identity::generate of 1000 keys in one call, then the same untimed wait as
// Gen_IdentityBurst: the cost per key where timestamps are not the limit.
void Gen_GenerateBurst(benchmark::State& state) {
  constexpr int kBatch = 1000;
  Quarn::Identity ids[kBatch];
  for (auto _ : state) {
    Quarn::Identity::generate(ids, kBatch);
    benchmark::DoNotOptimize(ids);
    WaitForClockToPass(state, kBatch);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(Gen_GenerateBurst);

void Gen_ClockGettime(benchmark::State& state) {
  for (auto _ : state) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    benchmark::DoNotOptimize(ts);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Gen_ClockGettime);

void Gen_UuidGenerateTime(benchmark::State& state) {
  for (auto _ : state) {
    uuid_t u;
    uuid_generate_time(u);
    benchmark::DoNotOptimize(u);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Gen_UuidGenerateTime);

#if defined(QUARN_BENCH_BOOST)
void Gen_BoostRandom(benchmark::State& state) {
  boost::uuids::random_generator generate;
  for (auto _ : state) {
    boost::uuids::uuid u = generate();
    benchmark::DoNotOptimize(u);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Gen_BoostRandom);
#endif

// The keys every thread of one run of Gen_IdentityThreads made; the last
// thread to finish checks that they are all distinct.
struct KeyCollection {
  std::mutex mutex;
  std::vector<Key16> keys;
  int finished = 0;
};
KeyCollection& Collected() {
  static KeyCollection collection;
  return collection;
}

// Adds one thread's keys to the run's collection; the last thread to finish
// checks them all and fails the run when any two are equal.
void CheckDistinct(benchmark::State& state, const std::vector<Key16>& mine) {
  KeyCollection& all = Collected();
  std::lock_guard<std::mutex> hold(all.mutex);
  all.keys.insert(all.keys.end(), mine.begin(), mine.end());
  double duplicates = 0;
  if (++all.finished == state.threads()) {
    std::sort(all.keys.begin(), all.keys.end(), MemcmpLess());
    const auto equal = [](const Key16& a, const Key16& b) {
      return std::memcmp(a.bytes, b.bytes, 16) == 0;
    };
    const auto last = std::unique(all.keys.begin(), all.keys.end(), equal);
    duplicates = static_cast<double>(all.keys.end() - last);
    state.counters["keys_checked"] = static_cast<double>(all.keys.size());
    all.keys.clear();
    all.keys.shrink_to_fit();
    all.finished = 0;
    if (duplicates > 0) state.SkipWithError("generated keys are not all distinct");
  }
  state.counters["duplicates"] = duplicates;
}

// Fresh identities on 1, 2, 4 and 8 threads at once. Each thread keeps its keys
// (a 16-byte store per key, in the measured loop at every thread count) and
// the run fails when any two keys of all threads are equal.
void Gen_IdentityThreads(benchmark::State& state) {
  std::vector<Key16> mine;
  mine.reserve(1 << 20);
  for (auto _ : state) {
    Quarn::Identity id;
    Key16 k;
    id.key(k.bytes);
    mine.push_back(k);
  }
  state.SetItemsProcessed(state.iterations());
  CheckDistinct(state, mine);
}
BENCHMARK(Gen_IdentityThreads)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

// Identity::generate of 1000 keys per call on 1 and 8 threads, sustained:
// the same cap of one key per 100 ns holds, so this shows what a batch
// saves in the shared state's traffic, not a higher rate. Keys are checked
// for duplicates like Gen_IdentityThreads's.
void Gen_GenerateThreads(benchmark::State& state) {
  constexpr std::size_t kBatch = 1000;
  std::vector<Key16> mine;
  mine.reserve(1 << 20);
  Quarn::Identity ids[kBatch];
  for (auto _ : state) {
    Quarn::Identity::generate(ids, kBatch);
    for (const Quarn::Identity& id : ids) {
      Key16 k;
      id.key(k.bytes);
      mine.push_back(k);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kBatch));
  CheckDistinct(state, mine);
}
BENCHMARK(Gen_GenerateThreads)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace quarn_bench
