// The identity-keyed containers beside the plain standard-library trees that
// hold the same: every benchmark runs one loop over an adapter of the
// library's container and one of its baseline.

#include <benchmark/benchmark.h>

#include <algorithm>  // std::shuffle
#include <cstdint>
#include <map>     // the baselines
#include <memory>  // std::unique_ptr
#include <random>  // std::mt19937_64 for the random indices
#include <vector>

#include "BenchInputs.h"
#include "Quarn/Collections.h"
#include "Walks.h"  // the walks of List_Walk

namespace quarn_bench {
namespace {

// Each container is exercised by one adapter, so that the library's and the
// baseline's benchmarks run the very same loops.
struct QuarnList {
  // The adapter owns the list from create() to destroy(). MeasureBuilds starts its heap counter
  // before it constructs the adapter, so what create() allocates counts towards the bytes per
  // member.
  Quarn::IdentityList* list = Quarn::IdentityList::create();
  QuarnList() = default;
  // A copy would hold the same pointer, and both destructors would then call destroy() on one
  // list.
  QuarnList(const QuarnList&) = delete;
  QuarnList& operator=(const QuarnList&) = delete;
  ~QuarnList() { list->destroy(); }
  static const std::vector<Quarn::Identity>& Ordered(const KeySet& k) { return k.identities; }
  static const std::vector<Quarn::Identity>& Shuffled(const KeySet& k) {
    return k.shuffledIdentities;
  }
  bool add(const Quarn::Identity& id) { return list->add(id); }
  bool contains(const Quarn::Identity& id) const { return list->contains(id); }
  bool remove(const Quarn::Identity& id) { return list->remove(id); }
  unsigned walk() const { return WalkIdentityList(*list); }
};

struct PlainList {
  PlainSet set;
  static const std::vector<Key16>& Ordered(const KeySet& k) { return k.keys; }
  static const std::vector<Key16>& Shuffled(const KeySet& k) { return k.shuffled; }
  // insert() reports false in second for a key already held, and erase() below returns the number
  // removed, 0 or 1. Both thus reduce to the bool that the shared loops expect.
  bool add(const Key16& k) { return set.insert(k).second; }
  bool contains(const Key16& k) const { return set.find(k) != set.end(); }
  bool remove(const Key16& k) { return set.erase(k) != 0; }
  unsigned walk() const { return WalkPlainSet(set); }
};

// Builds the set from `count` members in random order; one item per add.
template <class List>
void List_Add(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  // The keys are fetched before this call, so making them is neither timed nor counted as heap use
  // of the container.
  MeasureBuilds<List>(state, n, [&keys](List& list) {
    for (const auto& k : List::Shuffled(keys)) benchmark::DoNotOptimize(list.add(k));
  });
}

// Looks up members in random order; one item per lookup.
template <class List>
void List_Contains(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  List list;
  // Filling happens before the measured loop. Members go in by one order and are probed by the
  // other, so lookups do not simply follow the order of insertion, and each probe is a member.
  for (const auto& k : List::Ordered(keys)) list.add(k);
  const auto& probes = List::Shuffled(keys);
  MeasureLookups(state, n, [&](std::size_t i) { return list.contains(probes[i]); });
}

// Removes every member in random order; one item per removal.
template <class List>
void List_Remove(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  for (auto _ : state) {
    // Removal empties the list, so each iteration needs a full one of its own. Construction and
    // filling stay off the clock, and only the removals between the resume and the next pause are
    // timed.
    state.PauseTiming();
    std::unique_ptr<List> list(new List);
    for (const auto& k : List::Ordered(keys)) list->add(k);
    state.ResumeTiming();
    for (const auto& k : List::Shuffled(keys)) benchmark::DoNotOptimize(list->remove(k));
    state.PauseTiming();
    // Releasing the list here keeps its destructor inside the pause. Left to the end of the loop
    // body, it would run after ResumeTiming() and be counted as removal time.
    list.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// Walks every member in order, reading each; one item per member.
template <class List>
void List_Walk(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  List list;
  // Adding in shuffled order keeps the walk from merely retracing the order in which the members
  // were added.
  for (const auto& k : List::Shuffled(keys)) list.add(k);
  // The walk's result is handed to DoNotOptimize so that the compiler cannot drop the walk as
  // unused work.
  for (auto _ : state) benchmark::DoNotOptimize(list.walk());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// QUARN_SIZES begins with an arrow and chains onto the registration, so each of these lines yields
// two runs, one with 1000 members and one with 1000000.
BENCHMARK_TEMPLATE(List_Add, QuarnList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Add, PlainList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Contains, QuarnList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Contains, PlainList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Remove, QuarnList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Remove, PlainList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Walk, QuarnList) QUARN_SIZES;
BENCHMARK_TEMPLATE(List_Walk, PlainList) QUARN_SIZES;

// Morphism beside std::map of plain keys.
struct QuarnMorphism {
  // Owned in the same way as the list of QuarnList: released once by the destructor, with copying
  // deleted to keep it at once.
  Quarn::Morphism* map = Quarn::Morphism::create();
  QuarnMorphism() = default;
  QuarnMorphism(const QuarnMorphism&) = delete;
  QuarnMorphism& operator=(const QuarnMorphism&) = delete;
  ~QuarnMorphism() { map->destroy(); }
  static const std::vector<Quarn::Identity>& Keys(const KeySet& k) { return k.identities; }
  static const std::vector<Quarn::Identity>& Shuffled(const KeySet& k) {
    return k.shuffledIdentities;
  }
  bool add(const Quarn::Identity& key, const Quarn::Identity& value) { return map->add(key, value); }
  // A null identity stands for "not found", so a key mapped to the null identity would look absent
  // here.
  bool find(const Quarn::Identity& key) const { return !map->find(key).isNull(); }
};

struct PlainMorphism {
  std::map<Key16, Key16, MemcmpLess> map;
  static const std::vector<Key16>& Keys(const KeySet& k) { return k.keys; }
  static const std::vector<Key16>& Shuffled(const KeySet& k) { return k.shuffled; }
  // emplace() leaves an existing entry as it is and reports false, so the first value added for a
  // key stays.
  bool add(const Key16& key, const Key16& value) { return map.emplace(key, value).second; }
  bool find(const Key16& key) const {
    const auto at = map.find(key);
    return at != map.end();
  }
};

// Maps every member to the next one of the pool, in random order.
template <class Map>
void Morphism_Add(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  const auto& from = Map::Shuffled(keys);
  const auto& to = Map::Keys(keys);
  MeasureBuilds<Map>(state, n, [&](Map& map) {
    // The key at place i of the shuffled order is mapped to the key at place i of the other order.
    // Both vectors hold the same n keys, so i stays in range for both.
    for (std::size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(map.add(from[i], to[i]));
  });
}

template <class Map>
void Morphism_Find(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  Map map;
  // The pairing is the reverse of Morphism_Add's: keys go in by the first order with shuffled
  // values. The probes below are the same keys shuffled, so each lookup finds an entry.
  for (std::size_t i = 0; i < n; ++i) map.add(Map::Keys(keys)[i], Map::Shuffled(keys)[i]);
  const auto& probes = Map::Shuffled(keys);
  MeasureLookups(state, n, [&](std::size_t i) { return map.find(probes[i]); });
}

BENCHMARK_TEMPLATE(Morphism_Add, QuarnMorphism) QUARN_SIZES;
BENCHMARK_TEMPLATE(Morphism_Add, PlainMorphism) QUARN_SIZES;
BENCHMARK_TEMPLATE(Morphism_Find, QuarnMorphism) QUARN_SIZES;
BENCHMARK_TEMPLATE(Morphism_Find, PlainMorphism) QUARN_SIZES;

// IndexMap beside std::map numbering plain keys.
struct QuarnIndexMap {
  Quarn::IndexMap map;
  static const std::vector<Quarn::Identity>& Keys(const KeySet& k) { return k.identities; }
  static const std::vector<Quarn::Identity>& Shuffled(const KeySet& k) {
    return k.shuffledIdentities;
  }
  std::uint64_t index(const Quarn::Identity& id) const {
    // Only an output that the call requires; the benchmark discards it and returns the number
    // alone.
    bool isNew;
    return map.index(id, isNew);
  }
};

struct PlainIndexMap {
  // index() is const to match QuarnIndexMap, yet it may insert a key and advance the last number,
  // hence mutable on both fields.
  mutable std::map<Key16, std::uint64_t, MemcmpLess> map;
  mutable std::uint64_t last = 0;
  static const std::vector<Key16>& Keys(const KeySet& k) { return k.keys; }
  static const std::vector<Key16>& Shuffled(const KeySet& k) { return k.shuffled; }
  std::uint64_t index(const Key16& k) const {
    // One tree search serves both cases, because try_emplace() stores last + 1 only when the key
    // is absent. From an empty map, key A gets 1 and key B gets 2; asking for A again offers 3,
    // which is not stored, and returns 1 while last stays 2.
    const auto entry = map.try_emplace(k, last + 1);
    if (entry.second) last = entry.first->second;
    return entry.first->second;
  }
};

// Numbers every member once (all new); one item per member.
template <class Map>
void IndexMap_New(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  MeasureBuilds<Map>(state, n, [&keys](Map& map) {
    for (const auto& k : Map::Shuffled(keys)) benchmark::DoNotOptimize(map.index(k));
  });
}

// Asks the number of members already numbered; one item per request.
template <class Map>
void IndexMap_Known(benchmark::State& state) {
  const std::size_t n = Members(state);
  const KeySet& keys = Keys(n);
  Map map;
  // Numbering all keys before the loop means that the measured calls meet known keys only and
  // insert nothing.
  for (const auto& k : Map::Keys(keys)) map.index(k);
  const auto& probes = Map::Shuffled(keys);
  MeasureLookups(state, n, [&](std::size_t i) { return map.index(probes[i]); });
}

BENCHMARK_TEMPLATE(IndexMap_New, QuarnIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(IndexMap_New, PlainIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(IndexMap_Known, QuarnIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(IndexMap_Known, PlainIndexMap) QUARN_SIZES;

// ObjectIndexMap beside two inverse std::maps.
struct QuarnObjectIndexMap {
  Quarn::ObjectIndexMap map;
  static const std::vector<Quarn::Identity>& Keys(const KeySet& k) { return k.identities; }
  bool add(std::uint64_t index, const Quarn::Identity& id) { return map.add(index, id); }
  bool index(const Quarn::Identity& id, std::uint64_t& index) const { return map.index(id, index); }
  // As in QuarnMorphism::find, a null identity is taken to mean that the index has no entry.
  bool identity(std::uint64_t index) const { return !map.identity(index).isNull(); }
};

struct PlainObjectIndexMap {
  std::map<Key16, std::uint64_t, MemcmpLess> indexOf;
  std::map<std::uint64_t, Key16> identityOf;
  static const std::vector<Key16>& Keys(const KeySet& k) { return k.keys; }
  // Adds the pair to both maps or to neither: both checks come before the first insertion, so a
  // refusal changes nothing. An index or a key already in use is refused, even when the very same
  // pair is added again.
  bool add(std::uint64_t index, const Key16& k) {
    // lower_bound() gives the first entry not below the index, which is either the match or the
    // place to insert before. With indices 2, 5 and 9 held, 6 lands on 9, differs from it, and
    // emplace_hint() then inserts before 9 without a second search.
    const auto at = identityOf.lower_bound(index);
    if (at != identityOf.end() && at->first == index) return false;
    const auto kat = indexOf.lower_bound(k);
    // MemcmpLess offers only "less". The entry found is already known not to be below k, so if k
    // is not below it either, the two are equal.
    if (kat != indexOf.end() && !MemcmpLess()(k, kat->first)) return false;
    identityOf.emplace_hint(at, index, k);
    indexOf.emplace_hint(kat, k, index);
    return true;
  }
  bool index(const Key16& k, std::uint64_t& index) const {
    const auto at = indexOf.find(k);
    if (at == indexOf.end()) return false;
    // Written only on a hit; after a miss the caller's variable keeps its old value.
    index = at->second;
    return true;
  }
  bool identity(std::uint64_t index) const { return identityOf.find(index) != identityOf.end(); }
};

// Random indices for the members, the same for both maps.
const std::vector<std::uint64_t>& Indices(std::size_t n) {
  static std::map<std::size_t, std::vector<std::uint64_t>> cache;
  // Elements of a std::map do not move when others are added, so a reference returned for one size
  // stays valid after another size is made.
  std::vector<std::uint64_t>& indices = cache[n];
  if (indices.empty()) {
    // The indices are 1 to n, each once, so no two members compete for an index and 0 is not used.
    for (std::size_t i = 0; i < n; ++i) indices.push_back(i + 1);
    // The generator is seeded with a constant, so repeated runs of the program get the same order.
    std::shuffle(indices.begin(), indices.end(), std::mt19937_64(5));
  }
  return indices;
}

template <class Map>
void ObjectIndexMap_Add(benchmark::State& state) {
  const std::size_t n = Members(state);
  const auto& ids = Map::Keys(Keys(n));
  const std::vector<std::uint64_t>& indices = Indices(n);
  MeasureBuilds<Map>(state, n, [&](Map& map) {
    // Keys and indices are paired by position, as in FilledIndexMap. Both are distinct, so in a
    // fresh map no add is turned away as a duplicate.
    for (std::size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(map.add(indices[i], ids[i]));
  });
}

// A map of n pairs for the lookups.
template <class Map>
std::unique_ptr<Map> FilledIndexMap(std::size_t n) {
  const auto& ids = Map::Keys(Keys(n));
  const std::vector<std::uint64_t>& indices = Indices(n);
  std::unique_ptr<Map> map(new Map);
  for (std::size_t i = 0; i < n; ++i) map->add(indices[i], ids[i]);
  return map;
}

template <class Map>
void ObjectIndexMap_Index(benchmark::State& state) {
  const std::size_t n = Members(state);
  const auto& ids = Map::Keys(Keys(n));
  const std::unique_ptr<Map> map = FilledIndexMap<Map>(n);
  std::uint64_t index = 0;
  // The stride scatters the probes without a second shuffled vector. 7919 shares no factor with
  // 1000 or 1000000, so n calls reach each place once; for n = 1000 the places run 0, 919, 838 and
  // so on. A size that is a multiple of 7919 would break this: with n = 7919 each probe would hit
  // place 0.
  MeasureLookups(state, n, [&](std::size_t i) { return map->index(ids[(i * 7919) % n], index); });
}

template <class Map>
void ObjectIndexMap_Identity(benchmark::State& state) {
  const std::size_t n = Members(state);
  const std::vector<std::uint64_t>& indices = Indices(n);
  const std::unique_ptr<Map> map = FilledIndexMap<Map>(n);
  // Uses the stride of ObjectIndexMap_Index over the indices that FilledIndexMap added, so each
  // lookup finds its pair.
  MeasureLookups(state, n, [&](std::size_t i) { return map->identity(indices[(i * 7919) % n]); });
}

BENCHMARK_TEMPLATE(ObjectIndexMap_Add, QuarnObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Add, PlainObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Index, QuarnObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Index, PlainObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Identity, QuarnObjectIndexMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectIndexMap_Identity, PlainObjectIndexMap) QUARN_SIZES;

}  // namespace
}  // namespace quarn_bench
