// Heap memory that the containers hold, beside the plain standard containers
// that hold the same, each made on the heap: bytes in use by the allocator
// (glibc's mallinfo2, chunk headers included) per container at a range of
// sizes, the largest excess over the plain containers at any size up to a
// bound, and what stays after removing all members but one.
//
// Every case runs one iteration; its figures are counters, not times.

#include <benchmark/benchmark.h>
#include <malloc.h>  // mallinfo2

#include <algorithm>  // std::shuffle
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <type_traits>  // std::is_same_v
#include <vector>

#include "BenchInputs.h"
#include "Quarn/Base.h"
#include "testing/ObjectMapTesting.h"

namespace quarn_bench {
namespace {

constexpr std::size_t kLargest = 1000000;

// Bytes the allocator has handed out and not got back, chunk headers
// included; large blocks that it maps separately count too.
double HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The members: kLargest keys, as identities and as plain keys.
const KeySet& Members() { return Keys(kLargest); }

class MemoryObject : public Quarn::Object {
 public:
  explicit MemoryObject(const Quarn::Identity& id) : Quarn::Object(id) {}
  Quarn::ObjectType objectType() const override { return Quarn::ObjectType(2); }
};

// The objects of the registries, made once; registries never touch them.
Quarn::Object* ObjectAt(std::size_t i) {
  static std::vector<std::unique_ptr<MemoryObject>> objects;
  if (objects.empty()) {
    objects.reserve(kLargest);
    for (const Quarn::Identity& id : Members().identities) objects.emplace_back(new MemoryObject(id));
  }
  return objects[i].get();
}

// Each kind of container gives Make(), Add(c, i) for the i-th member,
// Remove(c, i) and Free(c); the plain ones are made on the heap with new.
struct QuarnList {
  using C = Quarn::IdentityList;
  static C* Make() { return C::create(); }
  static void Add(C* c, std::size_t i) { c->add(Members().identities[i]); }
  static void Remove(C* c, std::size_t i) { c->remove(Members().identities[i]); }
  static void Free(C* c) { c->destroy(); }
};
struct PlainList {
  using C = PlainSet;
  static C* Make() { return new C; }
  static void Add(C* c, std::size_t i) { c->insert(Members().keys[i]); }
  static void Remove(C* c, std::size_t i) { c->erase(Members().keys[i]); }
  static void Free(C* c) { delete c; }
};

// Grouping members are lists made beforehand, one per member and container;
// they are taken out again before the grouping goes, so only the grouping's
// own memory counts.
std::vector<Quarn::IdentityList*>& MemberLists() {
  static std::vector<Quarn::IdentityList*> lists;
  return lists;
}
void NeedMemberLists(std::size_t count) {
  while (MemberLists().size() < count) MemberLists().push_back(Quarn::IdentityList::create());
}
Quarn::IdentityList* MemberList(std::size_t container, std::size_t i, std::size_t size) {
  return MemberLists()[container * size + i];
}
struct QuarnGrouping {
  using C = Quarn::Grouping;
  static C* Make() { return C::create(); }
  static void Add(C* c, Quarn::IdentityList* list) { c->add(list); }
  static void Free(C* c) {
    while (c->noOfIdentityLists() != 0) c->remove(*c->begin());
    c->destroy();
  }
};
struct PlainGrouping {
  using C = std::set<Quarn::IdentityList*>;
  static C* Make() { return new C; }
  static void Add(C* c, Quarn::IdentityList* list) { c->insert(list); }
  static void Free(C* c) { delete c; }
};

struct QuarnMorphism {
  using C = Quarn::Morphism;
  static C* Make() { return C::create(); }
  static void Add(C* c, std::size_t i) {
    c->add(Members().identities[i], Members().shuffledIdentities[i]);
  }
  static void Free(C* c) { c->destroy(); }
};
// A morphism's two trees: the entries, and the keys that handles walk.
struct PlainMorphismTrees {
  std::map<Key16, Key16, MemcmpLess> entries;
  PlainSet keys;
};
struct PlainMorphism {
  using C = PlainMorphismTrees;
  static C* Make() { return new C; }
  static void Add(C* c, std::size_t i) {
    c->entries.emplace(Members().keys[i], Members().shuffled[i]);
    c->keys.insert(Members().keys[i]);
  }
  static void Free(C* c) { delete c; }
};

struct QuarnIndexMap {
  using C = Quarn::IndexMap;
  static C* Make() { return new C; }
  static void Add(C* c, std::size_t i) {
    bool isNew;
    c->index(Members().identities[i], isNew);
  }
  static void Free(C* c) { delete c; }
};
struct PlainNumbers {
  std::map<Key16, std::uint64_t, MemcmpLess> numbers;
  std::uint64_t last = 0;
};
struct PlainIndexMap {
  using C = PlainNumbers;
  static C* Make() { return new C; }
  static void Add(C* c, std::size_t i) { c->numbers.try_emplace(Members().keys[i], ++c->last); }
  static void Free(C* c) { delete c; }
};

struct QuarnObjectIndexMap {
  using C = Quarn::ObjectIndexMap;
  static C* Make() { return new C; }
  static void Add(C* c, std::size_t i) { c->add(i + 1, Members().identities[i]); }
  static void Free(C* c) { delete c; }
};
struct PlainPairs {
  std::map<Key16, std::uint64_t, MemcmpLess> indexOf;
  std::map<std::uint64_t, Key16> identityOf;
};
struct PlainObjectIndexMap {
  using C = PlainPairs;
  static C* Make() { return new C; }
  static void Add(C* c, std::size_t i) {
    c->indexOf.emplace(Members().keys[i], i + 1);
    c->identityOf.emplace(i + 1, Members().keys[i]);
  }
  static void Free(C* c) { delete c; }
};

using quarn_test::Access;
struct QuarnObjectMap {
  using C = Quarn::ObjectMap;
  static C* Make() { return C::create(); }
  static void Add(C* c, std::size_t i) { Access::add(*c, Members().identities[i], ObjectAt(i)); }
  static void Remove(C* c, std::size_t i) { c->remove(Members().identities[i]); }
  static void Free(C* c) { c->destroy(); }
};
struct PlainRegistry {
  std::map<Key16, Quarn::Object*, MemcmpLess> identities;
  std::set<Quarn::Object*> objects;
};
struct PlainObjectMap {
  using C = PlainRegistry;
  static C* Make() { return new C; }
  static void Add(C* c, std::size_t i) {
    c->identities.try_emplace(Members().keys[i], ObjectAt(i));
    c->objects.insert(ObjectAt(i));
  }
  static void Remove(C* c, std::size_t i) {
    const auto at = c->identities.find(Members().keys[i]);
    Quarn::Object* object = at->second;
    c->identities.erase(at);
    c->objects.erase(object);
  }
  static void Free(C* c) { delete c; }
};

// Adds member i (or member list i) of container k.
template <class Kind>
void AddMember(typename Kind::C* c, std::size_t k, std::size_t i, std::size_t size) {
  if constexpr (std::is_same_v<Kind, QuarnGrouping> || std::is_same_v<Kind, PlainGrouping>) {
    Kind::Add(c, MemberList(k, i, size));
  } else {
    (void)k;
    (void)size;
    Kind::Add(c, i);
  }
}

// Containers measured together at a size: many small ones average out the
// allocator's rounding, few large ones keep the run short.
std::size_t Containers(std::size_t size) {
  if (size <= 100) return 20000;
  if (size <= 1000) return 2000;
  return size <= 10000 ? 100 : 1;
}

// Heap bytes per container of `size` members (counter B_per_container).
template <class Kind>
void Memory_Held(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  const std::size_t count = Containers(size);
  Members();
  ObjectAt(0);
  NeedMemberLists(count * size);
  std::vector<typename Kind::C*> containers;
  containers.reserve(count);
  double held = 0;
  for (auto _ : state) {
    const double before = HeapInUse();
    for (std::size_t k = 0; k < count; ++k) {
      containers.push_back(Kind::Make());
      for (std::size_t i = 0; i < size; ++i) AddMember<Kind>(containers.back(), k, i, size);
    }
    held = (HeapInUse() - before) / static_cast<double>(count);
    for (typename Kind::C* c : containers) Kind::Free(c);
    containers.clear();
  }
  state.counters["B_per_container"] = held;
  if (size > 0) state.counters["B_per_member"] = held / static_cast<double>(size);
}

// Grows containers one member at a time from 0 to `size` and reports the
// most they held per container over all those sizes above what the plain
// kind held at the same size (counters worst_excess_B and worst_at), and the
// sizes at which that excess was above 96 bytes (first_over, last_over).
template <class Kind, class Plain>
void Memory_WorstExcess(benchmark::State& state) {
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  constexpr std::size_t kCount = 64;
  Members();
  ObjectAt(0);
  NeedMemberLists(kCount * size);
  auto heldPerSize = [&](auto kind) {
    using K = decltype(kind);
    std::vector<double> held(size + 1);
    std::vector<typename K::C*> containers;
    const double before = HeapInUse();
    for (std::size_t k = 0; k < kCount; ++k) containers.push_back(K::Make());
    held[0] = (HeapInUse() - before) / kCount;
    for (std::size_t i = 0; i < size; ++i) {
      for (std::size_t k = 0; k < kCount; ++k) AddMember<K>(containers[k], k, i, size);
      held[i + 1] = (HeapInUse() - before) / kCount;
    }
    for (typename K::C* c : containers) K::Free(c);
    return held;
  };
  double worst = 0;
  std::size_t worstAt = 0, firstOver = 0, lastOver = 0;
  for (auto _ : state) {
    const std::vector<double> mine = heldPerSize(Kind());
    const std::vector<double> plain = heldPerSize(Plain());
    worst = mine[0] - plain[0];
    for (std::size_t n = 0; n <= size; ++n) {
      if (mine[n] - plain[n] > 96) {
        if (firstOver == 0) firstOver = n;
        lastOver = n;
      }
      if (mine[n] - plain[n] > worst) {
        worst = mine[n] - plain[n];
        worstAt = n;
      }
    }
  }
  state.counters["worst_excess_B"] = worst;
  state.counters["worst_at"] = static_cast<double>(worstAt);
  state.counters["first_over"] = static_cast<double>(firstOver);
  state.counters["last_over"] = static_cast<double>(lastOver);
}

// Fills one container with kLargest members, removes all but the last one
// added (in the order of adding, or at random) and reports what it still
// holds (counter B_held).
template <class Kind, bool kRandom>
void Memory_AfterRemoval(benchmark::State& state) {
  Members();
  ObjectAt(0);
  std::vector<std::size_t> order(kLargest - 1);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (kRandom) std::shuffle(order.begin(), order.end(), std::mt19937_64(11));
  double held = 0;
  for (auto _ : state) {
    const double before = HeapInUse();
    typename Kind::C* c = Kind::Make();
    for (std::size_t i = 0; i < kLargest; ++i) Kind::Add(c, i);
    for (const std::size_t i : order) Kind::Remove(c, i);
    held = HeapInUse() - before;
    Kind::Free(c);
  }
  state.counters["B_held"] = held;
}

#define QUARN_MEMORY_SIZES                                                                     \
  ->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(10)->Arg(16)->Arg(17)->Arg(100)->Arg(129)->Arg(1000) \
      ->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)

BENCHMARK_TEMPLATE(Memory_Held, QuarnList) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, PlainList) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, QuarnGrouping) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, PlainGrouping) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, QuarnMorphism) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, PlainMorphism) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, QuarnIndexMap) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, PlainIndexMap) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, QuarnObjectIndexMap) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, PlainObjectIndexMap) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, QuarnObjectMap) QUARN_MEMORY_SIZES;
BENCHMARK_TEMPLATE(Memory_Held, PlainObjectMap) QUARN_MEMORY_SIZES;

#define QUARN_SWEEP ->Arg(5000)->Iterations(1)
BENCHMARK_TEMPLATE(Memory_WorstExcess, QuarnList, PlainList) QUARN_SWEEP;
BENCHMARK_TEMPLATE(Memory_WorstExcess, QuarnGrouping, PlainGrouping) QUARN_SWEEP;
BENCHMARK_TEMPLATE(Memory_WorstExcess, QuarnMorphism, PlainMorphism) QUARN_SWEEP;
BENCHMARK_TEMPLATE(Memory_WorstExcess, QuarnIndexMap, PlainIndexMap) QUARN_SWEEP;
BENCHMARK_TEMPLATE(Memory_WorstExcess, QuarnObjectIndexMap, PlainObjectIndexMap) QUARN_SWEEP;
BENCHMARK_TEMPLATE(Memory_WorstExcess, QuarnObjectMap, PlainObjectMap) QUARN_SWEEP;

BENCHMARK_TEMPLATE(Memory_AfterRemoval, QuarnList, false)->Iterations(1);
BENCHMARK_TEMPLATE(Memory_AfterRemoval, QuarnList, true)->Iterations(1);
BENCHMARK_TEMPLATE(Memory_AfterRemoval, PlainList, false)->Iterations(1);
BENCHMARK_TEMPLATE(Memory_AfterRemoval, PlainList, true)->Iterations(1);
BENCHMARK_TEMPLATE(Memory_AfterRemoval, QuarnObjectMap, false)->Iterations(1);
BENCHMARK_TEMPLATE(Memory_AfterRemoval, QuarnObjectMap, true)->Iterations(1);
BENCHMARK_TEMPLATE(Memory_AfterRemoval, PlainObjectMap, false)->Iterations(1);
BENCHMARK_TEMPLATE(Memory_AfterRemoval, PlainObjectMap, true)->Iterations(1);

}  // namespace
}  // namespace quarn_bench
