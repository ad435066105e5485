// ObjectMap against a model of two standard containers: bindings from
// identity to object (the first binding of an identity stays) and the set of
// objects the walk visits. The input is read as a sequence of bindings,
// removals, look-ups, merges (with and without the conflict check, into
// itself too), copies, clears, walks and reports on two registries.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Quarn/Objects.h"
#include "fuzz/FuzzInput.h"
#include "testing/ObjectMapTesting.h"

namespace {

using Quarn::Identity;
using Quarn::Object;
using quarn_fuzz::Input;
using quarn_test::Access;
using quarn_test::Address;
using quarn_test::Thing;

// The two members are kept apart because neither follows from the other: adding A->x and then A->y
// leaves one binding, A->x, but puts both x and y in the walk.
struct Model {
  std::map<Identity, Object*> bindings;
  // The set's pointer order is also the order in which the walk is expected to visit. A null
  // object counts as a member like any other.
  std::set<Object*> walk;
};

void Check(const Quarn::ObjectMap& map, const Model& model, const std::vector<Identity>& pool) {
  QUARN_FUZZ_CHECK(map.noOfObjects() == model.bindings.size());
  for (const Identity& identity : pool) {
    // A non-null start value shows that a failed look-up overwrites its result with null instead
    // of leaving it alone.
    Object* object = reinterpret_cast<Object*>(static_cast<std::uintptr_t>(64));
    const bool bound = Access::find(map, identity, object);
    const auto at = model.bindings.find(identity);
    // The null identity is found with a null object whatever was bound to it, yet such a binding
    // still counts in noOfObjects, so this test comes before the model's answer is used.
    if (identity.isNull()) {
      QUARN_FUZZ_CHECK(bound && object == nullptr);
    } else if (at == model.bindings.end()) {
      QUARN_FUZZ_CHECK(!bound && object == nullptr);
    } else {
      QUARN_FUZZ_CHECK(bound && object == at->second);
    }
  }
  std::vector<Object*> walk;
  const auto end = map.endObjects();
  for (auto at = map.beginObjects(); at != end; at++) walk.push_back(*at);
  QUARN_FUZZ_CHECK(walk == std::vector<Object*>(model.walk.begin(), model.walk.end()));
  // Backwards from the end: the same objects in reverse, then the end again.
  auto back = map.endObjects();
  for (auto it = model.walk.rbegin(); it != model.walk.rend(); ++it) {
    --back;
    QUARN_FUZZ_CHECK(*back == *it);
  }
  --back;
  QUARN_FUZZ_CHECK(back == end);
}

// The report must arrive in a single call and end with the count and one line for each binding, in
// the order of the identities. The text before that must name the map's address.
void CheckReport(const Quarn::ObjectMap& map, const Model& model) {
  quarn_test::RecordingStream report;
  map.dump(report);
  QUARN_FUZZ_CHECK(report.calls == 1);
  std::string lines = "\nNo. of objects = " + std::to_string(model.bindings.size()) + "\n";
  for (const auto& binding : model.bindings) {
    char base64[23], hyphenated[37];
    binding.first.base64(base64);
    binding.first.string(hyphenated);
    lines += std::string(base64) + " " + hyphenated + " -> " + Address(binding.second) + "\n";
  }
  // This has to hold before the next check, whose subtraction would wrap around for a shorter
  // report.
  QUARN_FUZZ_CHECK(report.text.size() > lines.size());
  QUARN_FUZZ_CHECK(report.text.compare(report.text.size() - lines.size(), lines.size(), lines) == 0);
  QUARN_FUZZ_CHECK(report.text.find("ObjectMap: " + Address(&map)) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  std::vector<Identity> pool;
  std::vector<std::unique_ptr<Thing>> things;
  for (int i = 0; i < 32; ++i) {
    // Each identity is made from the first byte of i in memory and not from the fuzz input, so a
    // given input meets the same pool on every run.
    Input one(reinterpret_cast<const std::uint8_t*>(&i), 1);
    pool.push_back(one.identity());
  }
  // Eight objects, some named by an identity of the pool.
  for (int i = 0; i < 8; ++i) things.push_back(std::make_unique<Thing>(pool[static_cast<std::size_t>(i * 3)]));
  // Eight of the nine values pick an object and the ninth gives null, so null is bound too.
  auto object = [&](Input& input) -> Object* {
    const unsigned n = input.below(9);
    return n == 8 ? nullptr : things[n].get();
  };

  Quarn::ObjectMap* maps[2] = {Quarn::ObjectMap::create(), Quarn::ObjectMap::create()};
  Model models[2];
  while (!in.empty()) {
    const int i = in.byte() & 1;
    Quarn::ObjectMap& map = *maps[i];
    Model& model = models[i];
    switch (in.below(8)) {
      case 0:
      case 1: {
        const Identity identity = pool[in.below(32)];
        Object* const thing = object(in);
        Access::add(map, identity, thing);
        model.bindings.emplace(identity, thing);
        // The object joins the walk even when the identity was already bound and emplace changed
        // nothing.
        model.walk.insert(thing);
        break;
      }
      case 2: {
        const Identity identity = pool[in.below(32)];
        map.remove(identity);
        const auto at = model.bindings.find(identity);
        if (at != model.bindings.end()) {
          // The object leaves the walk even if another identity still binds it: with A->x and
          // B->x, removing A leaves the binding B->x and an empty walk.
          model.walk.erase(at->second);
          model.bindings.erase(at);
        }
        break;
      }
      case 3: {
        const bool checkConflicts = in.byte() & 1;
        const bool self = (in.byte() & 7) == 0;
        Quarn::ObjectMap* other = self ? maps[i] : maps[1 - i];
        Model& theirs = self ? model : models[1 - i];
        bool conflict = false;
        if (checkConflicts && !self) {
          for (const auto& binding : theirs.bindings) {
            const auto at = model.bindings.find(binding.first);
            // The same identity bound to the same object on both sides is no conflict.
            conflict = conflict || (at != model.bindings.end() && at->second != binding.second);
          }
        }
        QUARN_FUZZ_CHECK(map.merge(other, checkConflicts) == !conflict);
        // A refused merge must leave both maps as they were, and a merge into itself succeeds
        // without change. Otherwise the receiver's own bindings win and the source ends up empty.
        if (!conflict && !self) {
          model.bindings.insert(theirs.bindings.begin(), theirs.bindings.end());
          model.walk.insert(theirs.walk.begin(), theirs.walk.end());
          theirs = Model();
        }
        break;
      }
      case 4:
        map = *maps[1 - i];
        model = models[1 - i];
        break;
      case 5:
        map.clear();
        model = Model();
        break;
      case 6:
        CheckReport(map, model);
        break;
      default: {
        // A handle stays at its object while other objects join.
        if (model.walk.empty()) break;
        auto handle = map.beginObjects();
        // The count of steps stays below the walk's size, so the handle stops at an object and not
        // at the end.
        for (unsigned k = in.below(static_cast<unsigned>(model.walk.size())); k > 0; --k) ++handle;
        Object* const at = *handle;
        const Identity identity = pool[in.below(32)];
        Object* const thing = object(in);
        Access::add(map, identity, thing);
        model.bindings.emplace(identity, thing);
        model.walk.insert(thing);
        QUARN_FUZZ_CHECK(*handle == at);
        ++handle;
        // Looked up after the insertion, because an object that sorts just behind the handle must
        // be the next one it reaches.
        const auto next = model.walk.upper_bound(at);
        QUARN_FUZZ_CHECK(next == model.walk.end() ? handle == map.endObjects() : *handle == *next);
        break;
      }
    }
    // Both maps are checked after every step, since a merge changes two and a copy must leave its
    // source alone.
    Check(*maps[0], models[0], pool);
    Check(*maps[1], models[1], pool);
  }
  // The maps go before the objects they point to, which live until the function returns.
  maps[0]->destroy();
  maps[1]->destroy();
  return 0;
}
