// Every allocating operation of the library, with each of its allocations
// failing in turn: the failure comes out as std::bad_alloc, every container
// is exactly as it was (full contents compared), nothing stays allocated, and
// the same operation then succeeds with the result an undisturbed run gives.
// Each operation runs on containers of several sizes, so that the node pools
// grow at different moments of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quarn/Base.h"
#include "collections/NodePool.h"  // the pool's sizes
#include "testing/CollectionsTesting.h"
#include "testing/ObjectMapTesting.h"
#include "testing/AllocationFailure.h"

namespace quarn_test {
namespace {

using Quarn::ConstSetIterator;
using Quarn::Grouping;
using Quarn::Identity;
using Quarn::IdentityList;
using Quarn::IndexMap;
using Quarn::Morphism;
using Quarn::Object;
using Quarn::ObjectIndexMap;
using Quarn::ObjectMap;

// Checks that an operation interrupted by a failing allocation leaves no trace. Each table entry
// names one library operation and runs it on a World, a fixture holding containers, handles and
// result slots. The injection loop builds a fresh World per attempt, lets one allocation fail, and
// compares the World's text description with the one taken before the attempt. The attempt that
// runs through is compared with an undisturbed run on a separate World. Live allocation counts
// taken around each World show whether everything was given back. A second test does the same for
// type registration, whose entries outlive each attempt.
constexpr int kPool = 300;

// Identities 0 .. kPool-1, in identity order; the fresh ones the generator
// makes are never among them.
Identity Pooled(int i) { return quarn_test::IdNumbered(static_cast<std::uint32_t>(i), 1, 0x11); }

// A print stream that allocates nothing, so that only the report's own
// allocations meet the failures.
struct FixedStream : Quarn::IPrintStream {
  void print(const char* text) override {
    // Each call overwrites the last text, and text longer than the buffer is cut but still
    // terminated.
    std::snprintf(buffer, sizeof buffer, "%s", text);
    ++calls;
  }
  char buffer[16384] = {};
  int calls = 0;
};

// One of every container, filled with `n` entries, and the things an
// operation may take or leave: a list not yet in a grouping, handles, a
// report.
struct World {
  // Runs where no allocation fails. Two worlds of the same size get the same contents, which is
  // what lets descriptions from different worlds be compared.
  explicit World(int n) : size(n) {
    // Two more than n: otherRegistry binds things up to index n, and the very last thing is bound
    // nowhere, so the binding operations can use things.back() as a newcomer.
    for (int i = 0; i < n + 2; ++i) things.push_back(std::make_unique<Thing>(Pooled(i)));
    list.reset(IdentityList::create());
    source.reset(IdentityList::create());
    grouping.reset(Grouping::create());
    otherGrouping.reset(Grouping::create());
    morphism.reset(Morphism::create());
    otherMorphism.reset(Morphism::create());
    registry.reset(ObjectMap::create());
    otherRegistry.reset(ObjectMap::create());
    walked.reset(ObjectMap::create());
    for (int i = 0; i < n; ++i) {
      // Even numbers go to list and odd ones to source, so the two share nothing. From i = 150 the
      // numbers wrap: 300 % 300 adds Pooled(0) again, a repeat.
      list->add(Pooled(2 * i % kPool));
      source->add(Pooled((2 * i + 1) % kPool));
      // The second morphism is the first one reversed: Pooled(0) maps to Pooled(299) here and
      // Pooled(299) to Pooled(0) there.
      morphism->add(Pooled(i), Pooled(kPool - 1 - i));
      otherMorphism->add(Pooled(kPool - 1 - i), Pooled(i));
      bool isNew;
      indexMap.index(Pooled(i), isNew);
      otherIndexMap.index(Pooled(kPool - 1 - i), isNew);
      // The pairs start at index 1 and the other pairs at 100, from opposite ends of the pool, so
      // an assignment between them visibly changes the description.
      pairs.add(static_cast<std::uint64_t>(i + 1), Pooled(i));
      otherPairs.add(static_cast<std::uint64_t>(i + 100), Pooled(kPool - 1 - i));
      Access::add(*registry, Pooled(i), things[static_cast<std::size_t>(i)].get());
      // Shifted by one against registry. Where both bind an identity they bind the same thing, so
      // a merge meets no conflict and has just Pooled(n) to add.
      Access::add(*otherRegistry, Pooled(i + 1), things[static_cast<std::size_t>(i + 1)].get());
      Access::add(*walked, Pooled(i), things[static_cast<std::size_t>(i)].get());
      // Every eighth round adds a member of one to five identities: i = 0 gives {0}, i = 8 gives
      // {8, 9, 10, 11}. The other grouping gets its own copy, so no list belongs to two groupings.
      if (i % 8 == 0) {
        IdentityList* member = IdentityList::create();
        for (int k = 0; k <= i % 5; ++k) member->add(Pooled(i + k));
        grouping->add(member);
        otherGrouping->add(IdentityList::create(member));
      }
    }
    // A null member makes the grouping assignment copy one too; at size 0 the source stays empty.
    if (n > 0) otherGrouping->add(nullptr);
    loose.reset(IdentityList::create());
    loose->add(Pooled(7));
    // The lasting handles walk containers that no operation replaces or
    // empties, so they stay valid whatever the operation.
    identityHandle = source->begin();
    // With two or more elements the handle stands on the second, which leaves room for the postfix
    // operations to step either way.
    if (n > 1) ++identityHandle;
    objectHandle = walked->beginObjects();
  }

  // Everything the world holds. With `sameWorld`, also the addresses of the
  // lists in the groupings and the generated identities, which differ
  // between two worlds made alike.
  std::string describe(bool sameWorld) {
    // Building the text allocates, so this must be called only while no allocation is set to fail.
    std::string d;
    // Built at the first call, which is the undisturbed run's, before any baseline is taken. Built
    // later, its nodes would stay live past the baseline and look like a leak.
    static const std::map<Identity, int> pooled = [] {
      std::map<Identity, int> m;
      for (int i = 0; i < kPool; ++i) m.emplace(Pooled(i), i);
      return m;
    }();
    auto name = [&](const Identity& id) {
      const auto at = pooled.find(id);
      if (at != pooled.end()) return std::to_string(at->second);
      if (id.isNull()) return std::string("null");
      if (!sameWorld) return std::string("generated");
      char text[37];
      id.string(text);
      return std::string(text);
    };
    auto ids = [&](const std::vector<Identity>& v) {
      std::string s = "{";
      for (const Identity& id : v) s += " " + name(id);
      return s + " }";
    };
    // Objects are named by their position in things, which is the same in worlds made alike, while
    // their addresses are not.
    auto thing = [&](const Object* o) {
      for (std::size_t i = 0; i < things.size(); ++i) {
        if (things[i].get() == o) return std::to_string(i);
      }
      return std::string(o == nullptr ? "null" : "stranger");
    };
    auto lists = [&](const Grouping& g) {
      std::vector<std::string> members;
      for (IdentityList* member : WalkAll(g)) {
        std::string m = member == nullptr ? "null" : ids(WalkAll(*member));
        // With the address included, a member replaced by another list of equal contents also
        // shows as a change.
        if (sameWorld) m += "@" + std::to_string(reinterpret_cast<std::uintptr_t>(member));
        members.push_back(m);
      }
      // Sorting keeps the order of the walk out of the description, so only the set of members
      // counts.
      std::sort(members.begin(), members.end());
      std::string s = "[" + std::to_string(g.noOfIdentityLists());
      for (const std::string& m : members) s += " " + m;
      return s + "]";
    };
    auto entries = [&](const Morphism& f) {
      std::string s = std::to_string(f.noOfEntries()) + ":";
      // Keys come from the walk and values from find, so a disagreement between the two shows up
      // in the text.
      for (const Identity& key : WalkAll(f)) s += " " + name(key) + ">" + name(f.find(key));
      return s;
    };
    // IndexMap has no pure observer: a copy is asked instead, and the number
    // the copy gives the first unnumbered identity shows the count.
    auto numbers = [&](const IndexMap& m) {
      IndexMap copy;
      copy = m;
      std::string s;
      bool isNew = false;
      // Stops at the first identity the copy had not numbered. With Pooled(0) to Pooled(39)
      // inside, that is the forty-first question, marked "new". A map filled from the pool's far
      // end stops at Pooled(0) already and shows just its next number.
      for (int i = 0; i < kPool && !isNew; ++i) {
        s += " " + std::to_string(copy.index(Pooled(i), isNew)) + (isNew ? "new" : "");
      }
      return s;
    };
    auto paired = [&](const ObjectIndexMap& m) {
      std::string s;
      std::uint64_t index = 0;
      for (int i = 0; i < kPool; ++i) s += m.index(Pooled(i), index) ? " " + std::to_string(index) : " -";
      s += m.index(Identity(Quarn::NullKey), index) ? " null:" + std::to_string(index) : " null:-";
      ObjectIndexMap copy;
      copy = m;
      for (std::uint64_t k : {std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{3}, std::uint64_t{100},
                              std::uint64_t{7777}}) {
        // Asking for an unpaired index can generate an identity, so the copy is asked and the
        // original then tells whether it knows the answer. For pairs at size 40 this gives 1=0,
        // 2=1, 3=2, and "unpaired" for 100 and 7777.
        const Identity id = copy.identity(k);
        s += " " + std::to_string(k) + "=" + (m.index(id, index) ? name(id) : std::string("unpaired"));
      }
      return s;
    };
    auto registryOf = [&](const ObjectMap& map) {
      std::string s = std::to_string(map.noOfObjects()) + " bound";
      for (int i = 0; i < kPool; ++i) {
        Object* o = nullptr;
        // Bindings are read twice, by lookup here and by the object walk below, so that damage to
        // either one is seen.
        if (Access::find(map, Pooled(i), o)) s += " " + std::to_string(i) + ">" + thing(o);
      }
      std::vector<std::string> walk;
      for (Object* o : Walk(map)) walk.push_back(thing(o));
      std::sort(walk.begin(), walk.end());
      s += " walk";
      for (const std::string& w : walk) s += " " + w;
      return s;
    };
    // A handle that no operation has set is still default constructed and is read all the same, so
    // reading such a handle must work.
    auto read = [&](ConstSetIterator<Identity> h) { return name(*h); };
    d += "list " + ids(WalkAll(*list)) + " " + std::to_string(list->noOfIdentities());
    d += "\nsource " + ids(WalkAll(*source));
    // The list is gone from its owner once Grouping::add has succeeded.
    d += "\nloose " + (loose ? ids(WalkAll(*loose)) : std::string("given away"));
    d += "\ncreated " + (createdList ? ids(WalkAll(*createdList)) : std::string("none"));
    d += createdGrouping ? " grouping " + lists(*createdGrouping) : "";
    d += createdMorphism ? " morphism " + entries(*createdMorphism) : "";
    d += createdRegistry ? " registry " + registryOf(*createdRegistry) : "";
    d += createdIndexMap ? " indexmap" + numbers(*createdIndexMap) : "";
    d += createdPairs ? " pairs" + paired(*createdPairs) : "";
    d += "\ngrouping " + lists(*grouping) + "\nother grouping " + lists(*otherGrouping);
    d += "\nmorphism " + entries(*morphism) + "\nother morphism " + entries(*otherMorphism);
    d += "\nindexmap" + numbers(indexMap) + "\nother indexmap" + numbers(otherIndexMap);
    d += "\npairs" + paired(pairs) + "\nother pairs" + paired(otherPairs);
    d += "\nregistry " + registryOf(*registry) + "\nother registry " + registryOf(*otherRegistry);
    d += "\nwalked registry " + registryOf(*walked);
    d += "\nidentity handle " + read(identityHandle) + " copy " + read(identityCopy);
    ConstSetIterator<Object*> objectRead(objectHandle), copyRead(objectCopy);
    // Objects are walked by address, which differs between worlds.
    auto at = [&](Object* o) { return sameWorld || o == nullptr ? thing(o) : std::string("an object"); };
    d += "\nobject handle " + at(*objectRead) + " copy " + at(*copyRead);
    ConstSetIterator<IdentityList*> listRead(listHandle);
    // Between two worlds just null or not null is compared, since the list a handle stands on may
    // differ.
    d += "\nlist handle " + std::string(*listRead == nullptr ? "null"
                                        : sameWorld        ? ids(WalkAll(**listRead))
                                                           : "a list");
    // The description before an attempt shows zero calls and an empty buffer, so a dump that fails
    // must not have printed anything. Between worlds the length stands in for the text.
    d += "\nreport " + std::to_string(report.calls) + " " +
         (sameWorld ? std::string(report.buffer) : std::to_string(std::strlen(report.buffer)));
    return d;
  }

  int size;
  // Declared ahead of the registries, and so destroyed after them: no registry outlives the
  // objects it points to.
  std::vector<std::unique_ptr<Thing>> things;
  Owned<IdentityList> list, source, loose, createdList;
  Owned<Grouping> grouping, otherGrouping, createdGrouping;
  Owned<Morphism> morphism, otherMorphism, createdMorphism;
  Owned<ObjectMap> registry, otherRegistry, walked, createdRegistry;
  IndexMap indexMap, otherIndexMap;
  ObjectIndexMap pairs, otherPairs;
  std::unique_ptr<IndexMap> createdIndexMap;
  std::unique_ptr<ObjectIndexMap> createdPairs;
  // Declared after the containers, so the handles are destroyed before what they walk.
  ConstSetIterator<Identity> identityHandle, identityCopy;
  ConstSetIterator<Object*> objectHandle, objectCopy;
  ConstSetIterator<IdentityList*> listHandle;
  FixedStream report;
};

// One row of the table. Its run is repeated on fresh worlds, so it must depend on the World alone
// and put whatever it makes into a World member, where it is described and released.
struct Operation {
  const char* what;
  std::function<void(World&)> run;
};

// New entries use keys near the pool's end, which the fill loop has not reached at the sizes used.
// An operation belongs here only if it allocates at one size at least, or the test reports it.
const Operation kOperations[] = {
    {"IdentityList::create", [](World& w) { w.createdList.reset(IdentityList::create()); }},
    {"IdentityList::create from a list",
     [](World& w) { w.createdList.reset(IdentityList::create(w.source.get())); }},
    {"IdentityList::add", [](World& w) { w.list->add(Pooled(kPool - 1)); }},
    {"IdentityList assignment", [](World& w) { *w.list = *w.source; }},
    {"IdentityList::begin", [](World& w) { w.identityCopy = w.list->begin(); }},
    {"IdentityList::end", [](World& w) { w.identityCopy = w.list->end(); }},
    {"handle copy", [](World& w) { w.identityCopy = ConstSetIterator<Identity>(w.identityHandle); }},
    {"handle postfix ++", [](World& w) { w.identityCopy = w.identityHandle++; }},
    {"handle postfix --", [](World& w) { w.identityCopy = w.identityHandle--; }},
    {"Grouping::create", [](World& w) { w.createdGrouping.reset(Grouping::create()); }},
    {"Grouping::add",
     [](World& w) {
       w.grouping->add(w.loose.get());
       // Given up only after add has returned. If add throws, loose still owns the list, so the
       // list stays in the description and is freed exactly once.
       w.loose.release();
     }},
    {"Grouping::add null", [](World& w) { w.grouping->add(nullptr); }},
    {"Grouping assignment", [](World& w) { *w.grouping = *w.otherGrouping; }},
    {"Grouping::begin", [](World& w) { w.listHandle = w.grouping->begin(); }},
    {"Grouping::end", [](World& w) { w.listHandle = w.grouping->end(); }},
    {"Morphism::create", [](World& w) { w.createdMorphism.reset(Morphism::create()); }},
    {"Morphism::add", [](World& w) { w.morphism->add(Pooled(kPool - 2), Pooled(3)); }},
    {"Morphism assignment", [](World& w) { *w.morphism = *w.otherMorphism; }},
    {"Morphism::begin", [](World& w) { w.identityCopy = w.morphism->begin(); }},
    {"Morphism::end", [](World& w) { w.identityCopy = w.morphism->end(); }},
    {"IndexMap construction", [](World& w) { w.createdIndexMap.reset(new IndexMap); }},
    {"IndexMap::index of a new identity",
     [](World& w) {
       bool isNew;
       w.indexMap.index(Pooled(kPool - 1), isNew);
     }},
    {"IndexMap assignment", [](World& w) { w.indexMap = w.otherIndexMap; }},
    {"ObjectIndexMap construction", [](World& w) { w.createdPairs.reset(new ObjectIndexMap); }},
    {"ObjectIndexMap::add", [](World& w) { w.pairs.add(7777, Pooled(kPool - 1)); }},
    {"ObjectIndexMap::identity of an unpaired index", [](World& w) { w.pairs.identity(7777); }},
    {"ObjectIndexMap::clear", [](World& w) { w.pairs.clear(); }},
    {"ObjectIndexMap assignment", [](World& w) { w.pairs = w.otherPairs; }},
    {"ObjectMap::create", [](World& w) { w.createdRegistry.reset(ObjectMap::create()); }},
    {"ObjectMap binding",
     [](World& w) { Access::add(*w.registry, Pooled(kPool - 1), w.things.back().get()); }},
    {"ObjectMap binding of a bound identity",
     [](World& w) { Access::add(*w.registry, Pooled(0), w.things.back().get()); }},
    {"ObjectMap::merge", [](World& w) { w.registry->merge(w.otherRegistry.get(), false); }},
    {"ObjectMap::merge checking conflicts",
     [](World& w) { w.registry->merge(w.otherRegistry.get(), true); }},
    {"ObjectMap assignment", [](World& w) { *w.registry = *w.otherRegistry; }},
    {"ObjectMap::beginObjects", [](World& w) { w.objectCopy = w.registry->beginObjects(); }},
    {"ObjectMap::endObjects", [](World& w) { w.objectCopy = w.registry->endObjects(); }},
    {"object handle postfix ++", [](World& w) { w.objectCopy = w.objectHandle++; }},
    {"object handle postfix --", [](World& w) { w.objectCopy = w.objectHandle--; }},
    {"ObjectMap::dump", [](World& w) { w.registry->dump(w.report); }},
};

// Sizes around the node pools' paths: single blocks, the first slab with
// the slab directory (after kSmallNodes nodes), and, for the identity trees,
// a slab whose directory must grow.
constexpr int kSmall = static_cast<int>(Quarn::internal::NodePool::kSmallNodes);
// No size may exceed kPool - 2: at 299 the morphism would already hold the key Pooled(298) that
// Morphism::add is meant to bring in.
const int kSizes[] = {0, 1, 40, kSmall, kSmall + 8};

TEST(AllocationInjection, EveryOperationIsAllOrNothing) {
  long points = 0;
  for (const Operation& op : kOperations) {
    int opPoints = 0;
    for (int n : kSizes) {
      SCOPED_TRACE(std::string(op.what) + ", size " + std::to_string(n));
      // Reserved, so that keeping a description allocates nothing more.
      std::string expected, before;
      expected.reserve(1 << 18);
      before.reserve(1 << 18);
      // The undisturbed run.
      {
        // This world is destroyed before the first baseline is read, so it does not enter the leak
        // count.
        World w(n);
        op.run(w);
        expected = w.describe(false);
      }
      // Live allocations before the world is made: whatever an operation
      // allocated must be released with the world (a spare slab that a node
      // pool keeps after a failed insertion is its own, not a leak).
      long baseline = 0;
      // Destroys the world first and counts afterwards, so a description must be taken before this
      // is called. The baseline is captured by reference because each attempt sets it anew.
      auto released = [&](std::unique_ptr<World>& w) {
        w.reset();
        return LiveAllocations() == baseline;
      };
      // The result is the number of failed attempts. An operation with three allocations fails
      // with 0, 1 and 2 allowed, runs through with 3, and gives 3.
      const int failures = FailEachAllocation(
          [&] {
            // Read before the world is made, so that the world's own memory counts as something to
            // be released.
            baseline = LiveAllocations();
            auto w = std::make_unique<World>(n);
            before = w->describe(true);
            return w;
          },
          [&](std::unique_ptr<World>& w) { op.run(*w); },
          [&](std::unique_ptr<World>& w) {
            // The state must match this same world before the attempt, so addresses and generated
            // identities are compared as well.
            ASSERT_EQ(w->describe(true), before);
            ASSERT_TRUE(released(w)) << "a failed operation leaked";
          },
          [&](std::unique_ptr<World>& w) {
            // The expected text comes from another world, so the form without addresses and
            // generated identities is used.
            EXPECT_EQ(w->describe(false), expected);
            EXPECT_TRUE(released(w)) << "the operation leaked";
          });
      opPoints += failures;
      // A failed ASSERT above leaves just its lambda, and the injection loop goes on. This check
      // is what ends the test after the first broken operation.
      if (HasFatalFailure()) return;
    }
    // Judged over all sizes together, since at size 0 an operation such as a merge may have
    // nothing to do. A sum of zero would mean that no failure was ever injected.
    EXPECT_GE(opPoints, 1) << op.what << " allocated nothing at any size";
    points += opPoints;
  }
  std::printf("allocation points injected: %ld\n", points);
}

TEST(AllocationInjection, TypeRegistrationIsAllOrNothing) {
  // Static, because the registrations made here are not undone and their pointers must stay valid
  // after the test returns.
  static int information[4];
  Quarn::registerTypeInformation(Quarn::ObjectType(-9000), &information[0]);
  // Each round needs a type not registered before, -9001 to -9003, because a successful
  // registration stays and the check after a failure expects to find nothing.
  for (int k = 1; k < 4; ++k) {
    const Quarn::ObjectType type = Quarn::ObjectType(-9000 - k);
    long live = 0;
    const int failures = FailEachAllocation(
        [&] {
          live = LiveAllocations();
          return 0;
        },
        [&](int&) { Quarn::registerTypeInformation(type, &information[k]); },
        [&](int&) {
          // Compared only after failed attempts; the successful one may keep memory for its entry.
          EXPECT_EQ(LiveAllocations(), live);
          EXPECT_EQ(Quarn::getTypeInformation(type), nullptr);
          // The type registered before the loop must still be found, so a failure while adding may
          // not disturb earlier entries.
          EXPECT_EQ(Quarn::getTypeInformation(Quarn::ObjectType(-9000)), &information[0]);
        });
    EXPECT_GE(failures, 1);
    EXPECT_EQ(Quarn::getTypeInformation(type), &information[k]);
  }
}

}  // namespace
}  // namespace quarn_test
