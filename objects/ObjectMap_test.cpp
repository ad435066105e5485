// The registry of objects by identity: bindings, the walk, merge and copy.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Quarn/Objects.h"
#include "testing/AllocationFailure.h"
#include "testing/ObjectMapTesting.h"

namespace quarn_test {
namespace {

using Quarn::Identity;
using Quarn::Object;

// Checks a registry that keeps two records side by side: which object each identity is bound to,
// and which objects the walk visits. The two can part company, so the tests compare both at once
// through a state snapshot instead of asking single questions. Tables of cases cover adding,
// removing and merging, with identities and objects given as small numbers that the cast turns
// into real ones. The allocation tests repeat one operation while memory runs out and require the
// snapshot taken beforehand to hold after each failure.
const Identity kNullIdentity(Quarn::NullKey);

// GoogleTest builds a new fixture for each test, so no binding carries over from one test to the
// next. The cast of four limits these tests to object numbers 0 to 3.
class ObjectMapTest : public ::testing::Test {
 protected:
  Cast cast{4};
  Registry map;
};

TEST_F(ObjectMapTest, NewRegistryIsEmpty) {
  EXPECT_EQ(map->noOfObjects(), 0u);
  EXPECT_TRUE(map->beginObjects() == map->endObjects());
  // Starts out non-null, so the null seen afterwards proves that a failed lookup overwrites the
  // caller's pointer.
  Object* object = cast.object(0);
  EXPECT_FALSE(Access::find(*map, cast.id(0), object));
  EXPECT_EQ(object, nullptr);
}

// A sequence of additions and removals and the state it leaves.
struct Step {
  enum Kind { kAdd, kRemove } kind;
  int id;
  int object;  // for kAdd
};

// The position in bound is the identity number and the value is the object number, so {kUnbound,
// 0} means that identity 0 has no binding and identity 1 has object 0. Unbound identities at the
// end are left out. The walk lists object numbers.
struct StepsCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<int> bound;
  std::vector<int> walk;
};

// Removal takes the bound object out of the walk without asking whether another identity still
// holds it. With object 0 under identities 0 and 1, removing identity 0 leaves 1 bound to 0 but
// the walk empty. Conversely, an object that was offered to a taken identity has no binding, so
// removing that identity leaves it in the walk.
TEST_F(ObjectMapTest, BindingsAndWalkPartWhereTheyShould) {
  const Step::Kind add = Step::kAdd, remove = Step::kRemove;
  const StepsCase cases[] = {
      {"the same binding twice", {{add, 0, 0}, {add, 0, 0}}, {0}, {0}},
      {"an identity offered a second object keeps the first; both are walked",
       {{add, 0, 0}, {add, 0, 1}}, {0}, {0, 1}},
      {"one object under two identities is walked once", {{add, 0, 0}, {add, 1, 0}}, {0, 0}, {0}},
      {"removing one of its identities takes the object out of the walk",
       {{add, 0, 0}, {add, 1, 0}, {remove, 0, 0}}, {kUnbound, 0}, {}},
      {"removing an identity offered two objects leaves the second in the walk",
       {{add, 0, 0}, {add, 0, 1}, {remove, 0, 0}}, {}, {1}},
      {"removing an identity that is not bound changes nothing",
       {{add, 0, 0}, {remove, 1, 0}}, {0}, {0}},
      {"an identity removed is free for another object",
       {{add, 0, 0}, {remove, 0, 0}, {add, 0, 1}}, {1}, {1}},
      {"a null object is stored, walked and removed like any other",
       {{add, 0, kNull}, {add, 1, 1}, {add, 2, kNull}, {remove, 2, 0}}, {kNull, 1}, {1}},
      {"a null object bound once is walked", {{add, 0, kNull}}, {kNull}, {kNull}},
  };
  for (const StepsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A registry for each case, since the fixture's own would carry bindings from one case into
    // the next.
    Registry registry;
    for (const Step& step : c.steps) {
      if (step.kind == add) {
        cast.add(*registry, step.id, step.object);
      } else {
        registry->remove(cast.id(step.id));
      }
    }
    EXPECT_EQ(cast.stateOf(*registry), cast.expect(c.bound, c.walk));
  }
}

TEST_F(ObjectMapTest, NullIdentityIsFoundWithNullWhetherBoundOrNot) {
  Object* object = cast.object(0);
  EXPECT_TRUE(Access::find(*map, kNullIdentity, object));
  EXPECT_EQ(object, nullptr);

  Access::add(*map, kNullIdentity, cast.object(1));
  // Reset to a non-null object, so that the lookup has to write the null itself even though object
  // 1 is bound here.
  object = cast.object(0);
  EXPECT_TRUE(Access::find(*map, kNullIdentity, object));
  EXPECT_EQ(object, nullptr);
  // The binding is there all the same: counted, walked and removable.
  State bound = cast.expect({}, {1});
  // The list of bound objects has no position for the null identity, so its binding enters the
  // expected state only through the count.
  bound.count = 1;
  EXPECT_EQ(cast.stateOf(*map), bound);
  map->remove(kNullIdentity);
  EXPECT_EQ(cast.stateOf(*map), cast.expect({}, {}));
}

TEST_F(ObjectMapTest, WalkFollowsAddressesNotIdentities) {
  Cast many(24);
  // Identities ascend with the object number; bind them so that the
  // identities descend with the objects' addresses.
  std::vector<Object*> byAddress;
  for (int i = 0; i < 24; ++i) byAddress.push_back(many.object(i));
  // std::less orders unrelated pointers totally, which the built-in < does not promise, and it is
  // the order the registry's own set of objects uses.
  std::sort(byAddress.begin(), byAddress.end(), std::less<Object*>());
  for (int i = 0; i < 24; ++i) {
    // Identity 0 gets the object with the highest address and identity 23 the one with the lowest,
    // so a walk in identity order would come out exactly reversed.
    Access::add(*map, many.id(i), byAddress[static_cast<std::size_t>(23 - i)]);
  }
  EXPECT_EQ(Walk(*map), byAddress);
}

// Identity 0 is offered two objects, so three objects are walked for two bindings. Clearing by way
// of the bindings alone would leave object 1 behind in the walk.
TEST_F(ObjectMapTest, ClearEmptiesBothAndLeavesTheRegistryUsable) {
  cast.add(*map, 0, 0);
  cast.add(*map, 0, 1);
  cast.add(*map, 1, 2);
  map->clear();
  EXPECT_EQ(cast.stateOf(*map), cast.expect({}, {}));
  cast.add(*map, 0, 3);
  EXPECT_EQ(cast.stateOf(*map), cast.expect({3}, {3}));
}

// Bindings made with add2, in order: identity and object numbers.
using Adds = std::vector<std::pair<int, int>>;

struct MergeCase {
  const char* name;
  Adds mine;
  Adds theirs;
  bool checkConflicts;
  // Also the value that merge must return.
  bool merged;
  // This registry afterwards, when merged; unchanged otherwise.
  std::vector<int> bound;
  std::vector<int> walk;
};

// A conflict is one identity bound to different objects on the two sides. In the case with
// agreeing bindings, identity 0 agrees and identity 1 is new, and only identity 2 clashes (object
// 2 against 0), so nothing may have moved by the time the clash is found. Without the check, the
// clash keeps this side's binding, and the other side's object joins the walk alone.
TEST_F(ObjectMapTest, MergeMovesEverythingOrNothingOnAConflict) {
  const MergeCase cases[] = {
      {"disjoint, checked", {{0, 0}}, {{1, 1}}, true, true, {0, 1}, {0, 1}},
      {"disjoint, unchecked", {{0, 0}}, {{1, 1}}, false, true, {0, 1}, {0, 1}},
      {"a shared binding is no conflict and is not doubled", {{0, 0}}, {{0, 0}, {1, 1}}, true,
       true, {0, 1}, {0, 1}},
      {"a conflict found by the check changes nothing", {{0, 0}}, {{0, 1}, {1, 2}}, true, false,
       {}, {}},
      {"a conflict behind agreeing bindings is found too", {{0, 0}, {2, 2}},
       {{0, 0}, {1, 1}, {2, 0}}, true, false, {}, {}},
      {"unchecked, this registry's binding stays and the other object is walked", {{0, 0}},
       {{0, 1}, {1, 2}}, false, true, {0, 2}, {0, 1, 2}},
      {"an empty other changes nothing", {{0, 0}, {0, 1}}, {}, true, true, {0}, {0, 1}},
      {"into an empty registry", {}, {{0, 0}, {1, 1}}, true, true, {0, 1}, {0, 1}},
      {"an object the other walks but binds to nothing joins the walk", {{1, 2}},
       {{0, 0}, {0, 1}}, true, true, {0, 2}, {0, 1, 2}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Registry mine, theirs;
    for (const auto& add : c.mine) cast.add(*mine, add.first, add.second);
    for (const auto& add : c.theirs) cast.add(*theirs, add.first, add.second);
    // Both sides are recorded before the merge, because a refused merge must leave the other
    // registry intact as well as this one.
    const State mineBefore = cast.stateOf(*mine);
    const State theirsBefore = cast.stateOf(*theirs);

    EXPECT_EQ(mine->merge(theirs.get(), c.checkConflicts), c.merged);
    if (c.merged) {
      EXPECT_EQ(cast.stateOf(*mine), cast.expect(c.bound, c.walk));
      // A successful merge empties the other registry completely, including bindings that this one
      // already had or did not take over.
      EXPECT_EQ(cast.stateOf(*theirs), cast.expect({}, {}));
    } else {
      EXPECT_EQ(cast.stateOf(*mine), mineBefore);
      EXPECT_EQ(cast.stateOf(*theirs), theirsBefore);
    }
  }
}

TEST_F(ObjectMapTest, MergedOtherStaysLive) {
  Registry other;
  cast.add(*other, 0, 0);
  ASSERT_TRUE(map->merge(other.get(), true));

  cast.add(*other, 1, 1);
  EXPECT_EQ(cast.stateOf(*other), cast.expect({kUnbound, 1}, {1}));
  // Merging back the other way shows that a registry emptied by a merge can take bindings again,
  // and that the one that received them can give them up.
  ASSERT_TRUE(other->merge(map.get(), true));
  EXPECT_EQ(cast.stateOf(*other), cast.expect({0, 1}, {0, 1}));
  EXPECT_EQ(cast.stateOf(*map), cast.expect({}, {}));
}

// A merge empties its other registry, so treating the same registry as both sides without special
// care would lose everything. Object 1, walked but not bound, must survive too.
TEST_F(ObjectMapTest, MergeIntoItselfChangesNothing) {
  cast.add(*map, 0, 0);
  cast.add(*map, 0, 1);
  cast.add(*map, 1, 2);
  const State before = cast.stateOf(*map);
  for (bool check : {true, false}) {
    SCOPED_TRACE(check ? "checked" : "unchecked");
    EXPECT_TRUE(map->merge(map.get(), check));
    EXPECT_EQ(cast.stateOf(*map), before);
  }
}

// Enough bindings that the trees' node pools grow while a merge or copy runs.
constexpr int kCrowd = 40;

TEST(ObjectMapAllocation, MergeIsAllOrNothingWhenMemoryRunsOut) {
  Cast cast(kCrowd);
  Registry mine, theirs;
  for (int i = 0; i < kCrowd; i += 3) cast.add(*mine, i, i);
  // Every identity divisible by three is bound on both sides to different objects: identity 3 has
  // object 3 here and object 4 there. The merge below therefore runs unchecked.
  for (int i = 0; i < kCrowd; ++i) cast.add(*theirs, i, (i + 1) % kCrowd);
  const State mineBefore = cast.stateOf(*mine);
  const State theirsBefore = cast.stateOf(*theirs);

  const int failures = FailEachAllocationOf([&] { mine->merge(theirs.get(), false); },
                                            [&] {
                                              ASSERT_EQ(cast.stateOf(*mine), mineBefore);
                                              ASSERT_EQ(cast.stateOf(*theirs), theirsBefore);
                                            });
  // More than two failures means that memory also ran out after the merge had already obtained
  // some, where a half-done merge could show.
  EXPECT_GT(failures, 2);
  std::vector<int> bound, walk;
  for (int i = 0; i < kCrowd; ++i) {
    // Identities divisible by three keep their own object and the rest take the other side's: 3
    // stays with 3, 4 gets 5, and 39 stays with 39. The walk holds all 40 objects, because the
    // other registry offered each of them once.
    bound.push_back(i % 3 == 0 ? i : (i + 1) % kCrowd);
    walk.push_back(i);
  }
  EXPECT_EQ(cast.stateOf(*mine), cast.expect(bound, walk));
  EXPECT_EQ(cast.stateOf(*theirs), cast.expect({}, {}));
}

TEST(ObjectMapAllocation, BindingIsAllOrNothingWhenMemoryRunsOut) {
  // A new binding of a new object makes both trees allocate when their node
  // pools are full (as when empty, or after the first 16 nodes), so a failure
  // can come between the two steps.
  for (int existing : {0, 16}) {
    SCOPED_TRACE(testing::Message() << existing << " bindings before");
    Cast cast(existing + 1);
    Registry map;
    for (int i = 0; i < existing; ++i) cast.add(*map, i, i);
    const State before = cast.stateOf(*map);
    // Two failures, one for each tree: the first leaves nothing added, and the second comes when
    // one tree already has its memory, which must then not show in the state. The attempt after
    // them succeeds.
    EXPECT_EQ(2, FailEachAllocationOf([&] { cast.add(*map, existing, existing); },
                                      [&] { ASSERT_EQ(cast.stateOf(*map), before); }));
    Quarn::Object* found = nullptr;
    EXPECT_TRUE(Access::find(*map, cast.id(existing), found));
    EXPECT_EQ(cast.object(existing), found);
    EXPECT_EQ(static_cast<std::size_t>(existing + 1), Walk(*map).size());
  }
}

// The source combines the awkward contents: a binding of the null identity, an object walked
// without a binding, and a bound null object. The target's earlier binding of identity 2 must
// disappear, as assignment replaces and does not merge.
TEST_F(ObjectMapTest, AssignmentCopiesBindingsAndWalk) {
  Access::add(*map, kNullIdentity, cast.object(3));
  cast.add(*map, 0, 0);
  cast.add(*map, 0, 1);
  cast.add(*map, 1, kNull);
  Registry copy;
  cast.add(*copy, 2, 2);

  *copy = *map;
  const State source = cast.stateOf(*map);
  EXPECT_EQ(cast.stateOf(*copy), source);
  EXPECT_EQ(copy->noOfObjects(), 3u);  // the null identity's binding too

  // The copy is independent of its source.
  copy->remove(cast.id(0));
  cast.add(*copy, 3, 3);
  EXPECT_EQ(cast.stateOf(*map), source);

  // Source and target are the same registry here, so an assignment that emptied its target before
  // copying would lose the contents.
  const Quarn::ObjectMap& self = *map;
  *map = self;
  EXPECT_EQ(cast.stateOf(*map), source);
}

TEST(ObjectMapAllocation, AssignmentLeavesTheTargetAsItWasWhenMemoryRunsOut) {
  Cast cast(kCrowd);
  Registry source, target;
  for (int i = 0; i < kCrowd; ++i) cast.add(*source, i, kCrowd - 1 - i);
  // The target's single binding, identity 0 to object 0, differs from the source's, identity 0 to
  // object 39, so a partly copied state cannot pass for the old one.
  cast.add(*target, 0, 0);
  const State targetBefore = cast.stateOf(*target);

  const int failures = FailEachAllocationOf(
      [&] { *target = *source; },
      [&] { ASSERT_EQ(cast.stateOf(*target), targetBefore); });
  EXPECT_GT(failures, 2);
  EXPECT_EQ(cast.stateOf(*target), cast.stateOf(*source));
}

}  // namespace
}  // namespace quarn_test
