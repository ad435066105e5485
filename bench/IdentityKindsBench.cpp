// The kinds of identity beside the generator's: random, time-ordered and
// name-based keys, one call each, beside Boost.UUID's generators of the same
// versions (with the newer Boost.UUID peer), and random and time-ordered
// keys on eight threads at once.

#include <benchmark/benchmark.h>

#include <string_view>

#if defined(QUARN_BENCH_BOOST_PEER)
#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/time_generator_v7.hpp>
#include <boost/uuid/uuid.hpp>
#endif

#include "Quarn/Identities.h"

namespace quarn_bench {
namespace {

// The name of the name-based rows: 16 bytes.
constexpr std::string_view kName = "www.example.com/";

void Kinds_Random(benchmark::State& state) {
  for (auto _ : state) {
    const Quarn::Identity id = Quarn::Identity::random();
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Kinds_Random);
// The same on one and on eight threads at once, each with a stream of its
// own: the aggregate rate.
BENCHMARK(Kinds_Random)->Threads(1)->Threads(8)->UseRealTime();

// Aggregate rate of one process-wide sequence shared by all threads.
void Kinds_TimeOrdered(benchmark::State& state) {
  for (auto _ : state) {
    const Quarn::Identity id = Quarn::Identity::timeOrdered();
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Kinds_TimeOrdered)->Threads(1)->Threads(8)->UseRealTime();

void Kinds_FromNameSha1(benchmark::State& state) {
  const Quarn::Identity space = Quarn::Identity::namespaceDns();
  for (auto _ : state) {
    const Quarn::Identity id = Quarn::Identity::fromName(space, kName);
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Kinds_FromNameSha1);

void Kinds_FromNameMd5(benchmark::State& state) {
  const Quarn::Identity space = Quarn::Identity::namespaceDns();
  for (auto _ : state) {
    const Quarn::Identity id = Quarn::Identity::fromName(space, kName, Quarn::NameHash::Md5);
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Kinds_FromNameMd5);

#if defined(QUARN_BENCH_BOOST_PEER)
void Kinds_BoostRandom(benchmark::State& state) {
  boost::uuids::random_generator generate;
  for (auto _ : state) {
    const boost::uuids::uuid id = generate();
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Kinds_BoostRandom);

// One generator per thread: Boost's is not shared between threads, and its
// keys rise only within one generator.
void Kinds_BoostTimeV7(benchmark::State& state) {
  boost::uuids::time_generator_v7 generate;
  for (auto _ : state) {
    const boost::uuids::uuid id = generate();
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Kinds_BoostTimeV7)->Threads(1)->Threads(8)->UseRealTime();

void Kinds_BoostNameSha1(benchmark::State& state) {
  const boost::uuids::name_generator_sha1 generate(boost::uuids::ns::dns());
  for (auto _ : state) {
    const boost::uuids::uuid id = generate(kName.data(), kName.size());
    benchmark::DoNotOptimize(id);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Kinds_BoostNameSha1);
#endif

}  // namespace
}  // namespace quarn_bench
