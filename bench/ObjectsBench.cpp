// The object registry beside a std::map from plain key to object plus a
// std::set of objects (the two trees it keeps), and its text report beside
// the same report formatted literally with a text stream.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>  // std::strlen
#include <iomanip>  // std::setw, std::setfill for the literal report
#include <map>
#include <memory>
#include <set>
#include <sstream>  // the literal report
#include <string>
#include <vector>

#include "BenchInputs.h"
#include "Quarn/Objects.h"
#include "testing/ObjectMapTesting.h"

namespace quarn_bench {
namespace {

using quarn_test::Access;

// ObjectMap beside std::map from plain key to object plus std::set of
// objects, the two trees the registry keeps.
class BenchObject : public Quarn::Object {
 public:
  explicit BenchObject(const Quarn::Identity& id) : Quarn::Object(id) {}
  Quarn::ObjectType objectType() const override { return Quarn::ObjectType(1); }
};

const std::vector<std::unique_ptr<BenchObject>>& Objects(std::size_t n) {
  static std::map<std::size_t, std::vector<std::unique_ptr<BenchObject>>> cache;
  // The first request for a size inserts an empty vector, which is the sign to fill it. The cache
  // owns the objects until the program ends, so registries hold borrowed pointers, and a later
  // size does not move this vector, so returned references stay valid.
  std::vector<std::unique_ptr<BenchObject>>& objects = cache[n];
  if (objects.empty()) {
    for (const Quarn::Identity& id : Keys(n).shuffledIdentities) {
      objects.emplace_back(new BenchObject(id));
    }
  }
  return objects;
}

// Gives the registry the same bind, find and merge as PlainObjectMap, so one benchmark template
// takes either. It owns the map from create to destroy; a copy would destroy it twice, hence no
// copying.
struct QuarnObjectMap {
  Quarn::ObjectMap* map = Quarn::ObjectMap::create();
  // Needed because declaring a copy constructor, even a deleted one, removes the implicit default
  // constructor.
  QuarnObjectMap() = default;
  QuarnObjectMap(const QuarnObjectMap&) = delete;
  QuarnObjectMap& operator=(const QuarnObjectMap&) = delete;
  ~QuarnObjectMap() { map->destroy(); }
  void bind(const BenchObject* object) {
    Access::add(*map, object->id(), const_cast<BenchObject*>(object));
  }
  bool find(const BenchObject* object) const {
    // Success is judged by this pointer and not by what the call returns, so it must start as
    // null.
    Quarn::Object* found = nullptr;
    Access::find(*map, object->id(), found);
    return found != nullptr;
  }
  bool merge(QuarnObjectMap& other) { return map->merge(other.map, true); }
};

struct PlainObjectMap {
  std::map<Key16, Quarn::Object*, MemcmpLess> identities;
  std::set<Quarn::Object*> objects;
  // Copies the 16 key bytes out of the object's identity; bind and find pay for this copy within
  // their timed work.
  static Key16 KeyOf(const BenchObject* object) {
    Key16 k;
    object->id().key(k.bytes);
    return k;
  }
  void bind(const BenchObject* object) {
    Quarn::Object* o = const_cast<BenchObject*>(object);
    identities.try_emplace(KeyOf(object), o);
    objects.insert(o);
  }
  bool find(const BenchObject* object) const {
    const auto at = identities.find(KeyOf(object));
    // A key that is absent and a key bound to null both count as not found, as in
    // QuarnObjectMap::find.
    return at != identities.end() && at->second != nullptr;
  }
  bool merge(PlainObjectMap& other) {
    // A first pass only looks for conflicts, so a false result leaves both registries unchanged. A
    // key bound to the same object on both sides is no conflict; one bound to X here and to Y
    // there is.
    for (const auto& binding : other.identities) {
      const auto at = identities.find(binding.first);
      if (at != identities.end() && at->second != binding.second) return false;
    }
    // insert skips keys already present, which after the first pass are bound to the same object
    // anyway.
    for (const auto& binding : other.identities) identities.insert(binding);
    for (Quarn::Object* o : other.objects) objects.insert(o);
    other.identities.clear();
    other.objects.clear();
    return true;
  }
};

template <class Map>
void ObjectMap_Bind(benchmark::State& state) {
  const std::size_t n = Members(state);
  // Fetched before the measurement, so making the objects is not part of a build's time.
  const auto& objects = Objects(n);
  MeasureBuilds<Map>(state, n, [&objects](Map& map) {
    for (const auto& object : objects) map.bind(object.get());
  });
}

template <class Map>
void ObjectMap_Find(benchmark::State& state) {
  const std::size_t n = Members(state);
  const auto& objects = Objects(n);
  Map map;
  for (const auto& object : objects) map.bind(object.get());
  // The factor scatters the lookups: with n = 1000, i = 1 asks for object 919 and i = 2 for 838.
  // Every object asked for was bound above.
  MeasureLookups(state, n, [&](std::size_t i) { return map.find(objects[(i * 7919) % n].get()); });
}

// Merges a registry of the odd members into one of the even members (the
// conflict check on); one item per member of the result.
template <class Map>
void ObjectMap_Merge(benchmark::State& state) {
  const std::size_t n = Members(state);
  const auto& objects = Objects(n);
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh pair for each iteration, since a merge changes both sides. They live on the heap so
    // that they can be freed below while the clock is stopped; as locals they would be destroyed
    // after it resumes.
    std::unique_ptr<Map> into(new Map), from(new Map);
    // With n = 5, objects 0, 2 and 4 go into the target and 1 and 3 into the source.
    for (std::size_t i = 0; i < n; ++i) (i % 2 == 0 ? into : from)->bind(objects[i].get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(into->merge(*from));
    state.PauseTiming();
    into.reset();
    from.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

BENCHMARK_TEMPLATE(ObjectMap_Bind, QuarnObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Bind, PlainObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Find, QuarnObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Find, PlainObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Merge, QuarnObjectMap) QUARN_SIZES;
BENCHMARK_TEMPLATE(ObjectMap_Merge, PlainObjectMap) QUARN_SIZES;

// ---------------------------------------------------------------------------
// The report

constexpr std::size_t kDumpBindings = 100000;

// Keeps the length of each report, and the text of the first one for the
// comparison with the literal report.
struct Sink : Quarn::IPrintStream {
  std::size_t length = 0;
  bool keep = false;
  std::string kept;
  void print(const char* text) override {
    // Set, not added up, so the figures hold for a report that arrives in a single print call.
    length = std::strlen(text);
    if (keep) kept = text;
  }
};

// The same report formatted literally: a text stream with std::hex and
// std::setw for the addresses and sprintf for the hyphenated form.
std::string LiteralReport(const Quarn::ObjectMap* handle,
                          const std::map<Key16, Quarn::Object*, MemcmpLess>& bindings) {
  std::ostringstream out;
  const auto address = [&out](const void* p) {
    // Writes 16 digits, so 255 becomes 00000000000000FF. The width applies to one output only, but
    // base, fill and case persist and are put back; without std::dec the count after the handle
    // would print 100000 as 186a0.
    out << std::uppercase << std::hex << std::setfill('0') << std::setw(16)
        << static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)) << std::dec
        << std::setfill(' ') << std::nouppercase;
  };
  const std::string rule(80, '=');
  out << rule << '\n' << "ObjectMap: ";
  address(handle);
  out << '\n' << rule << "\n\n" << "No. of objects = " << bindings.size() << '\n';
  // Lines follow the map's key order, so the dump must list its bindings in that order to compare
  // equal.
  for (const auto& binding : bindings) {
    char base64[23];
    char hyphenated[37];
    Quarn::KeyToBase64(binding.first.bytes, base64);
    LiteralToString(binding.first.bytes, hyphenated);
    out << base64 << ' ' << hyphenated << " -> ";
    address(binding.second);
    out << '\n';
  }
  return out.str();
}

// Holds the same bindings twice, in the registry for dump and in a plain map for LiteralReport.
// Both dump benchmarks share the one instance, built on first use and outside their timed loops.
struct DumpFixture {
  QuarnObjectMap registry;
  std::map<Key16, Quarn::Object*, MemcmpLess> bindings;
  DumpFixture() {
    for (const auto& object : Objects(kDumpBindings)) {
      registry.bind(object.get());
      bindings.emplace(PlainObjectMap::KeyOf(object.get()), object.get());
    }
  }
};
DumpFixture& Dump() {
  static DumpFixture fixture;
  return fixture;
}

void Dump_ObjectMap(benchmark::State& state) {
  DumpFixture& fixture = Dump();
  Sink sink;
  sink.keep = true;
  fixture.registry.map->dump(sink);
  // The header contains the registry's address, so the literal report must be given this same
  // handle to match.
  if (sink.kept != LiteralReport(fixture.registry.map, fixture.bindings)) {
    state.SkipWithError("dump differs from the literal report");
    return;
  }
  // From here only the length is taken, so copying the text does not count in the timed loop.
  sink.keep = false;
  for (auto _ : state) {
    fixture.registry.map->dump(sink);
    benchmark::DoNotOptimize(sink.length);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDumpBindings));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sink.length));
}
BENCHMARK(Dump_ObjectMap)->Unit(benchmark::kMillisecond);

void Dump_Ostringstream(benchmark::State& state) {
  DumpFixture& fixture = Dump();
  Sink sink;
  for (auto _ : state) {
    const std::string report = LiteralReport(fixture.registry.map, fixture.bindings);
    // Goes through the same sink as the dump, so both rows pay for measuring the text's length.
    sink.print(report.c_str());
    benchmark::DoNotOptimize(sink.length);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kDumpBindings));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sink.length));
}
BENCHMARK(Dump_Ostringstream)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quarn_bench
