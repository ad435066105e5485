// Generation of fresh identities beside one clock reading, libuuid's
// time-based generator and Boost.UUID's random one (and, with the newer
// Boost.UUID peer, its lock-free time-based one), on several threads, and
// Identity::generate beside one-by-one generation; and the slow caller, a
// thread that does work of its own between keys.

#include <benchmark/benchmark.h>
#include <time.h>       // clock_gettime
#include <uuid/uuid.h>  // the libuuid peer

#include <algorithm>  // std::sort, std::unique for the duplicate check
#include <chrono>     // the bursts' own timing
#include <cstdint>
#include <cstring>    // std::memcmp
#include <mutex>      // the threads' shared collection of keys
#include <vector>

#if defined(QUARN_BENCH_BOOST)
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#endif
#if defined(QUARN_BENCH_BOOST_PEER)
#include <atomic>
#include <boost/uuid/time_generator_v1.hpp>
#include <boost/uuid/time_generator_v6.hpp>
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

// Waits until the clock has passed `keys` keys made just now (at most one
// per 100 ns) and two microseconds more.
void WaitForClockToPass(long keys) {
  timespec start, now;
  clock_gettime(CLOCK_REALTIME, &start);
  do {
    clock_gettime(CLOCK_REALTIME, &now);
  } while ((now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec) <
           keys * 100L + 2000);
}

// Runs `burst` (kBurst calls) once an iteration, times it alone, and then
// waits, untimed, for the clock to pass the burst's last timestamp. The
// bursts are timed by hand: the timer's own pause and resume read the
// process's CPU time, one to two microseconds a burst, which would count as
// one to two nanoseconds a key.
constexpr int kBurst = 1000;
template <typename Burst>
void TimeBursts(benchmark::State& state, Burst burst) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    burst();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    WaitForClockToPass(kBurst);
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}

// The cost of one call where timestamps are not the limit. Keys carry
// 100-ns timestamps that rise strictly and may run at most 1024 units ahead
// of the clock, so sustained generation is capped at one key per 100 ns
// (Gen_Identity shows that cap). Here each burst of 1000 keys (below the 1024
// a run may lead the clock by, so no key waits) is followed, off the clock,
// by a wait for the clock to pass the last key's timestamp.
void Gen_IdentityBurst(benchmark::State& state) {
  TimeBursts(state, [] {
    for (int i = 0; i < kBurst; ++i) {
      Quarn::Identity id;
      benchmark::DoNotOptimize(id);
    }
  });
}
BENCHMARK(Gen_IdentityBurst)->UseManualTime();

// Identity::timeSorted (version 6) in the same bursts: the generator's key
// and its version 6 form.
void Gen_TimeSortedBurst(benchmark::State& state) {
  TimeBursts(state, [] {
    for (int i = 0; i < kBurst; ++i) {
      const Quarn::Identity id = Quarn::Identity::timeSorted();
      benchmark::DoNotOptimize(id);
    }
  });
}
BENCHMARK(Gen_TimeSortedBurst)->UseManualTime();

// Identity::generate of 1000 keys in one call, timed as Gen_IdentityBurst:
// the cost per key where timestamps are not the limit.
void Gen_GenerateBurst(benchmark::State& state) {
  Quarn::Identity ids[kBurst];
  TimeBursts(state, [&ids] {
    Quarn::Identity::generate(ids, kBurst);
    benchmark::DoNotOptimize(ids);
  });
}
BENCHMARK(Gen_GenerateBurst)->UseManualTime();

// One clock reading in the same bursts as Gen_IdentityBurst.
void Gen_ClockGettimeBurst(benchmark::State& state) {
  TimeBursts(state, [] {
    for (int i = 0; i < kBurst; ++i) {
      timespec ts;
      clock_gettime(CLOCK_REALTIME, &ts);
      benchmark::DoNotOptimize(ts);
    }
  });
}
BENCHMARK(Gen_ClockGettimeBurst)->UseManualTime();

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

#if defined(QUARN_BENCH_BOOST_PEER)
// Boost.UUID's time-based generator in its thread-safe form: one shared
// atomic state that every instance moves on with a compare-and-swap (the
// form that compares with Identity(), whose state is process-wide).
boost::uuids::time_generator_v1::state_type& BoostV1Start() {
  static boost::uuids::time_generator_v1::state_type start = {};
  return start;
}
std::atomic<boost::uuids::time_generator_v1::state_type>& BoostV1State() {
  static std::atomic<boost::uuids::time_generator_v1::state_type> state{BoostV1Start()};
  return state;
}
constexpr boost::uuids::uuid::node_type kBoostNode = {{0x81, 0x02, 0x03, 0x04, 0x05, 0x06}};

// One call of each, in the bursts of Gen_IdentityBurst: the shared form, and
// an instance with a state of its own (no other thread can use it).
void BoostV1Bursts(benchmark::State& state, boost::uuids::time_generator_v1 generate) {
  TimeBursts(state, [&generate] {
    for (int i = 0; i < kBurst; ++i) {
      boost::uuids::uuid u = generate();
      benchmark::DoNotOptimize(u);
    }
  });
}

void Gen_BoostV1Burst(benchmark::State& state) {
  BoostV1Bursts(state, boost::uuids::time_generator_v1(kBoostNode, BoostV1State()));
}
BENCHMARK(Gen_BoostV1Burst)->UseManualTime();

void Gen_BoostV1OwnStateBurst(benchmark::State& state) {
  BoostV1Bursts(state, boost::uuids::time_generator_v1(kBoostNode, BoostV1Start()));
}
BENCHMARK(Gen_BoostV1OwnStateBurst)->UseManualTime();

// Boost's version 6 generator in the same shared form, beside
// Gen_TimeSortedBurst.
void Gen_BoostV6Burst(benchmark::State& state) {
  boost::uuids::time_generator_v6 generate(kBoostNode, BoostV1State());
  TimeBursts(state, [&generate] {
    for (int i = 0; i < kBurst; ++i) {
      boost::uuids::uuid u = generate();
      benchmark::DoNotOptimize(u);
    }
  });
}
BENCHMARK(Gen_BoostV6Burst)->UseManualTime();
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

// The slow caller: a thread that does about 300 ns of work of its own, then
// makes one key, and again (a framework's threads make keys like this, not
// back to back). Each thread makes 200,000 keys. The same loop runs with a
// clock reading in the key's place and with nothing there, which give what
// the key costs the loop and the most that 8 threads could reach. The keys
// of every thread are kept, and the run fails when any two are equal.
constexpr benchmark::IterationCount kSlowCallerKeys = 200000;

// A chain of dependent multiply-adds: work that neither touches memory nor
// shares anything between threads.
std::uint64_t OwnWork(std::uint64_t x) {
  for (int i = 0; i < 210; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    benchmark::DoNotOptimize(x);
  }
  return x;
}

template <typename Make>
void SlowCaller(benchmark::State& state, Make make, bool keys) {
  std::vector<Key16> mine;
  mine.reserve(static_cast<std::size_t>(kSlowCallerKeys));
  std::uint64_t work = static_cast<std::uint64_t>(state.thread_index()) + 1;
  for (auto _ : state) {
    work = OwnWork(work);
    make(mine);
  }
  benchmark::DoNotOptimize(work);
  state.SetItemsProcessed(state.iterations());
  if (keys) CheckDistinct(state, mine);
}

void Gen_SlowCallerIdentity(benchmark::State& state) {
  SlowCaller(state, [](std::vector<Key16>& mine) {
    Quarn::Identity id;
    Key16 k;
    id.key(k.bytes);
    mine.push_back(k);
  }, true);
}
BENCHMARK(Gen_SlowCallerIdentity)->Threads(1)->Threads(8)->Iterations(kSlowCallerKeys)->UseRealTime();

void Gen_SlowCallerClock(benchmark::State& state) {
  SlowCaller(state, [](std::vector<Key16>&) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    benchmark::DoNotOptimize(ts);
  }, false);
}
BENCHMARK(Gen_SlowCallerClock)->Threads(1)->Threads(8)->Iterations(kSlowCallerKeys)->UseRealTime();

void Gen_SlowCallerNothing(benchmark::State& state) {
  SlowCaller(state, [](std::vector<Key16>&) {}, false);
}
BENCHMARK(Gen_SlowCallerNothing)->Threads(1)->Threads(8)->Iterations(kSlowCallerKeys)->UseRealTime();

#if defined(QUARN_BENCH_BOOST_PEER)
void Gen_SlowCallerBoostV1(benchmark::State& state) {
  boost::uuids::time_generator_v1 generate(kBoostNode, BoostV1State());
  SlowCaller(state, [&generate](std::vector<Key16>& mine) {
    const boost::uuids::uuid u = generate();
    Key16 k;
    std::memcpy(k.bytes, u.data(), 16);
    mine.push_back(k);
  }, true);
}
BENCHMARK(Gen_SlowCallerBoostV1)->Threads(1)->Threads(8)->Iterations(kSlowCallerKeys)->UseRealTime();
#endif

}  // namespace
}  // namespace quarn_bench
