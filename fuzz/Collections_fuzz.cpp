// The identity collections against models on the standard containers. The
// input is read as a sequence of operations on two of each container
// (IdentityList, Grouping, Morphism, IndexMap, ObjectIndexMap): insertions,
// removals, look-ups, copies, and walks with handles that step both ways
// while the walked list grows. After every operation the container's whole
// contents must equal its model's.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <vector>

#include "Quarn/Collections.h"
#include "fuzz/FuzzInput.h"

namespace {

using Quarn::ConstSetIterator;
using Quarn::Identity;
using quarn_fuzz::Input;

// The identity pool of the input includes the null identity, so this value also turns up as an
// ordinary member, key or value and not just as a mark for absence.
const Identity kNull(Quarn::NullKey);

// What reading a handle at the end position yields.
template <class T>
T NullElement() {
  // For the pointer elements of a grouping this gives nullptr.
  return T{};
}
// Identity needs its own case because its default constructor makes a fresh identity, which would
// equal no earlier one.
template <>
Identity NullElement<Identity>() {
  return kNull;
}

// T can't be deduced from the container, so callers name it. The result keeps the walk's order and
// any repeats, so comparing it with a sorted model checks order and uniqueness as well as
// membership.
template <class T, class Container>
std::vector<T> WalkOf(const Container& c) {
  std::vector<T> seen;
  const ConstSetIterator<T> end = c.end();
  for (ConstSetIterator<T> at = c.begin(); at != end; ++at) seen.push_back(*at);
  return seen;
}

// Steps a handle of `container` and a model position (an index into the
// sorted members, the member count standing for the end) side by side.
// Between steps the input may add a member, which must leave the handle where
// it was.
template <class T, class Container, class Add>
void WalkBothWays(Input& in, Container& container, std::set<T>& model, Add add) {
  // Finds the index again after an insertion has shifted it. With members B and D and the handle
  // at D (index 1), adding A makes the index 2. The end is passed as a flag because no element
  // stands for it.
  auto positionOf = [&](const T& element, bool atEnd) -> std::size_t {
    return atEnd ? model.size()
                 : static_cast<std::size_t>(std::distance(model.begin(), model.find(element)));
  };
  // An indexable snapshot of the model. It goes stale when a member joins, so the insertion case
  // has to refill it before the checks below the switch.
  std::vector<T> members(model.begin(), model.end());
  bool fromEnd = in.byte() & 1;
  ConstSetIterator<T> handle = fromEnd ? container.end() : container.begin();
  std::size_t at = fromEnd ? members.size() : 0;
  const T nullElement = NullElement<T>();
  // Stops early when the input runs out, since the zeros read from then on would only repeat the
  // first case.
  for (unsigned steps = in.below(24); steps > 0 && !in.empty(); --steps) {
    const std::size_t n = members.size();
    const std::size_t before = at;
    switch (in.below(6)) {
      case 0:
        ++handle;
        // Stepping forward from the end stays at the end.
        if (at < n) ++at;
        break;
      case 1:
        --handle;
        // Stepping back is circular: from the end to the last member, and from the first member to
        // the end. With three members the index goes 3, 2, 1, 0, 3; with none it stays 0.
        at = at == 0 ? n : at - 1;
        break;
      case 2: {
        const ConstSetIterator<T> old = handle++;
        if (at < n) ++at;
        // The postfix step must return a handle still at the position before the step, which reads
        // as the null element if that was the end.
        QUARN_FUZZ_CHECK((before == n ? nullElement : members[before]) == *ConstSetIterator<T>(old));
        break;
      }
      case 3: {
        const ConstSetIterator<T> old = handle--;
        at = at == 0 ? n : at - 1;
        QUARN_FUZZ_CHECK((before == n ? nullElement : members[before]) == *ConstSetIterator<T>(old));
        break;
      }
      case 4: {
        // A copy is independent, and equal to the handle it copies.
        ConstSetIterator<T> copy(handle);
        QUARN_FUZZ_CHECK(copy == handle);
        ++copy;
        // Moving the copy must not move the original, so the two now differ, except at the end,
        // where the step goes nowhere.
        QUARN_FUZZ_CHECK((copy == handle) == (at == n));
        break;
      }
      default: {
        // A member joins; the handle stays at its element (or the end).
        const bool atEnd = at == n;
        // Taken by value before the insertion, because the snapshot is about to be overwritten and
        // the index may then name another element.
        const T here = atEnd ? nullElement : members[at];
        // The callback has to change the container and the model alike. A duplicate leaves both as
        // they are, and the handle must hold its place then too.
        add(in);
        members.assign(model.begin(), model.end());
        at = positionOf(here, atEnd);
        break;
      }
    }
    QUARN_FUZZ_CHECK(*handle == (at == members.size() ? nullElement : members[at]));
    // Reading alone can't tell the end from a member that is itself null, so the position is also
    // compared with the end handle.
    QUARN_FUZZ_CHECK((handle == container.end()) == (at == members.size()));
  }
}

// Two lists with their models, so that each can be the source of a copy into the other. A step
// changes and checks just the list it picks; damage to the source of a copy shows when a later
// step picks that one.
struct Lists {
  Quarn::IdentityList* list[2] = {Quarn::IdentityList::create(), Quarn::IdentityList::create()};
  std::set<Identity> model[2];
  ~Lists() {
    list[0]->destroy();
    list[1]->destroy();
  }

  void check(int i) const {
    const std::vector<Identity> walk = WalkOf<Identity>(*list[i]);
    QUARN_FUZZ_CHECK(walk == std::vector<Identity>(model[i].begin(), model[i].end()));
    QUARN_FUZZ_CHECK(list[i]->noOfIdentities() == model[i].size());
  }

  void step(Input& in) {
    const int i = in.byte() & 1;
    Quarn::IdentityList& l = *list[i];
    std::set<Identity>& m = model[i];
    switch (in.below(6)) {
      case 0: {
        const Identity id = in.identity();
        QUARN_FUZZ_CHECK(l.add(id) == m.insert(id).second);
        break;
      }
      case 1: {
        const Identity id = in.identity();
        QUARN_FUZZ_CHECK(l.remove(id) == (m.erase(id) == 1));
        break;
      }
      case 2: {
        const Identity id = in.identity();
        QUARN_FUZZ_CHECK(l.contains(id) == (m.count(id) == 1));
        break;
      }
      case 3:
        l = *list[1 - i];
        m = model[1 - i];
        break;
      case 4: {
        // The copy is made before the old list is destroyed. From then on the reference l is
        // dangling, so the rest of this case goes through list[i].
        Quarn::IdentityList* copy = Quarn::IdentityList::create(list[1 - i]);
        list[i]->destroy();
        list[i] = copy;
        m = model[1 - i];
        break;
      }
      default:
        WalkBothWays(in, l, m, [&](Input& more) {
          const Identity id = more.identity();
          QUARN_FUZZ_CHECK(l.add(id) == m.insert(id).second);
        });
        break;
    }
    check(i);
  }
};

// Groupings own their members; lists taken out again are kept aside and may
// return. Models: per grouping the members by address with their contents.
struct Groupings {
  Quarn::Grouping* grouping[2] = {Quarn::Grouping::create(), Quarn::Grouping::create()};
  // Keyed by address, which is also the order the walk is expected to follow. A null member is the
  // entry with a null key and an empty set.
  std::map<Quarn::IdentityList*, std::set<Identity>> model[2];
  // These lists belong to this struct. A list must be in a grouping or in here, not both, or the
  // destructor would destroy it twice.
  std::vector<std::pair<Quarn::IdentityList*, std::set<Identity>>> aside;
  ~Groupings() {
    grouping[0]->destroy();
    grouping[1]->destroy();
    for (auto& entry : aside) entry.first->destroy();
  }

  void check(int i) const {
    const std::vector<Quarn::IdentityList*> walk = WalkOf<Quarn::IdentityList*>(*grouping[i]);
    // Comes before the loop so that the model's iterator can't run past its end.
    QUARN_FUZZ_CHECK(walk.size() == model[i].size());
    QUARN_FUZZ_CHECK(grouping[i]->noOfIdentityLists() == model[i].size());
    auto expected = model[i].begin();
    for (Quarn::IdentityList* member : walk) {
      QUARN_FUZZ_CHECK(member == expected->first);
      if (member != nullptr) {
        const std::vector<Identity> ids = WalkOf<Identity>(*member);
        QUARN_FUZZ_CHECK(ids == std::vector<Identity>(expected->second.begin(), expected->second.end()));
      }
      ++expected;
    }
  }

  void step(Input& in) {
    const int i = in.byte() & 1;
    Quarn::Grouping& g = *grouping[i];
    auto& m = model[i];
    switch (in.below(6)) {
      case 0: {
        // A new list with a few members.
        Quarn::IdentityList* list = Quarn::IdentityList::create();
        std::set<Identity> ids;
        for (unsigned k = in.below(4); k > 0; --k) {
          const Identity id = in.identity();
          list->add(id);
          ids.insert(id);
        }
        // Ownership passes to the grouping here, so the list isn't destroyed in this step.
        g.add(list);
        m.emplace(list, ids);
        break;
      }
      case 1:
        // A null member, or a list set aside coming back.
        if (aside.empty() || (in.byte() & 1)) {
          g.add(nullptr);
          m.emplace(nullptr, std::set<Identity>());
        } else {
          // Taken off the side store before it is added, as the grouping owns it from then on. It
          // may have come from the other grouping. Its recorded contents still hold, because lists
          // set aside are not modified.
          const auto entry = aside.back();
          aside.pop_back();
          g.add(entry.first);
          m.emplace(entry);
        }
        break;
      case 2: {
        // A member added again stays a member once.
        if (m.empty()) break;
        auto member = std::next(m.begin(), static_cast<long>(in.below(static_cast<unsigned>(m.size()))));
        g.add(member->first);
        break;
      }
      case 3: {
        // Removing a member hands it back; removing a non-member changes nothing.
        if (!m.empty() && (in.byte() & 1)) {
          auto member = std::next(m.begin(), static_cast<long>(in.below(static_cast<unsigned>(m.size()))));
          QUARN_FUZZ_CHECK(g.remove(member->first));
          // Recorded before the erase below invalidates the iterator. A null member leaves nothing
          // to own, so it isn't kept.
          if (member->first != nullptr) aside.emplace_back(*member);
          m.erase(member);
        } else if (!aside.empty()) {
          QUARN_FUZZ_CHECK(!g.remove(aside.back().first));
        } else {
          QUARN_FUZZ_CHECK(g.remove(nullptr) == (m.erase(nullptr) == 1));
        }
        break;
      }
      case 4: {
        // Copies: fresh lists with the same members, a null member stays null.
        g = *grouping[1 - i];
        // The copies have new addresses, so they are matched by contents. Multisets are needed
        // because two lists may hold the same identities: two empty lists must give two empty
        // copies.
        std::multiset<std::set<Identity>> expected, copied;
        bool hasNull = false;
        for (const auto& entry : model[1 - i]) {
          if (entry.first == nullptr) {
            hasNull = true;
          } else {
            expected.insert(entry.second);
          }
        }
        // The old members aren't put aside, as they belonged to the grouping that was just
        // overwritten.
        m.clear();
        const std::vector<Quarn::IdentityList*> walk = WalkOf<Quarn::IdentityList*>(g);
        for (Quarn::IdentityList* member : walk) {
          if (member == nullptr) {
            QUARN_FUZZ_CHECK(hasNull);
            m.emplace(nullptr, std::set<Identity>());
            continue;
          }
          // A list shared by both groupings would have two owners.
          QUARN_FUZZ_CHECK(model[1 - i].count(member) == 0);
          const std::vector<Identity> ids = WalkOf<Identity>(*member);
          copied.insert(std::set<Identity>(ids.begin(), ids.end()));
          // The new addresses are known only from this walk, so the model is rebuilt from it; the
          // real test of the copy is the comparison of contents after the loop.
          m.emplace(member, std::set<Identity>(ids.begin(), ids.end()));
        }
        QUARN_FUZZ_CHECK(copied == expected);
        break;
      }
      default: {
        // A member list changes while it is a member.
        std::vector<Quarn::IdentityList*> lists;
        for (const auto& entry : m) {
          if (entry.first != nullptr) lists.push_back(entry.first);
        }
        if (lists.empty()) break;
        Quarn::IdentityList* list = lists[in.below(static_cast<unsigned>(lists.size()))];
        const Identity id = in.identity();
        // The list is changed directly, without going through the grouping, whose order by address
        // is unaffected.
        QUARN_FUZZ_CHECK(list->add(id) == m[list].insert(id).second);
        break;
      }
    }
    check(i);
  }
};

// Two maps from identity to identity, modelled by std::map. Walking one yields its keys in order,
// and the values are checked through find.
struct Morphisms {
  Quarn::Morphism* morphism[2] = {Quarn::Morphism::create(), Quarn::Morphism::create()};
  std::map<Identity, Identity> model[2];
  ~Morphisms() {
    morphism[0]->destroy();
    morphism[1]->destroy();
  }

  void check(int i) const {
    std::vector<Identity> keys;
    for (const auto& entry : model[i]) {
      keys.push_back(entry.first);
      QUARN_FUZZ_CHECK(morphism[i]->find(entry.first) == entry.second);
    }
    QUARN_FUZZ_CHECK(WalkOf<Identity>(*morphism[i]) == keys);
    QUARN_FUZZ_CHECK(morphism[i]->noOfEntries() == model[i].size());
  }

  void step(Input& in) {
    const int i = in.byte() & 1;
    Quarn::Morphism& f = *morphism[i];
    auto& m = model[i];
    switch (in.below(5)) {
      case 0: {
        // Key and value are drawn in separate statements because the evaluation order of function
        // arguments is unspecified, and an input must replay the same way everywhere.
        const Identity key = in.identity();
        const Identity value = in.identity();
        // Adding an existing key returns false and keeps the old value, as emplace does.
        QUARN_FUZZ_CHECK(f.add(key, value) == m.emplace(key, value).second);
        break;
      }
      case 1: {
        const Identity key = in.identity();
        QUARN_FUZZ_CHECK(f.remove(key) == (m.erase(key) == 1));
        break;
      }
      case 2: {
        const Identity key = in.identity();
        const auto at = m.find(key);
        // An absent key gives the null identity, the same answer as a key paired with null; the
        // walk in check tells the two apart.
        QUARN_FUZZ_CHECK(f.find(key) == (at == m.end() ? kNull : at->second));
        break;
      }
      case 3:
        f = *morphism[1 - i];
        m = model[1 - i];
        break;
      default: {
        // The walk helper needs a plain set, so the keys are copied out, and the callback must
        // keep this set in step with the model.
        std::set<Identity> keys;
        for (const auto& entry : m) keys.insert(entry.first);
        WalkBothWays(in, f, keys, [&](Input& more) {
          const Identity key = more.identity();
          const Identity value = more.identity();
          const bool added = m.emplace(key, value).second;
          QUARN_FUZZ_CHECK(f.add(key, value) == added);
          keys.insert(key);
        });
        break;
      }
    }
    check(i);
  }
};

// Each map numbers identities in the order it first sees them, from 1: asking for A, B, A gives 1,
// 2, 1. The null identity is numbered like the others.
struct IndexMaps {
  Quarn::IndexMap map[2];
  std::map<Identity, std::uint64_t> model[2];
  std::uint64_t next[2] = {1, 1};

  void step(Input& in) {
    const int i = in.byte() & 1;
    if (in.below(4) == 0) {
      map[i] = map[1 - i];
      model[i] = model[1 - i];
      next[i] = next[1 - i];
      // The copy numbers what it has as before and goes on counting.
      for (const auto& entry : model[i]) {
        // Starts as the wrong answer, so a call that fails to write the flag is caught.
        bool isNew = true;
        QUARN_FUZZ_CHECK(map[i].index(entry.first, isNew) == entry.second && !isNew);
      }
      return;
    }
    const Identity id = in.identity();
    bool isNew = false;
    const std::uint64_t got = map[i].index(id, isNew);
    const auto found = model[i].find(id);
    if (found == model[i].end()) {
      QUARN_FUZZ_CHECK(isNew && got == next[i]);
      model[i].emplace(id, next[i]++);
    } else {
      QUARN_FUZZ_CHECK(!isNew && got == found->second);
    }
  }
};

// Pairs indices with identities one to one. The two model maps are inverses and must change
// together. A new map is modelled without pairs, a cleared one with 0 paired to the null identity.
struct ObjectIndexMaps {
  Quarn::ObjectIndexMap map[2];
  std::map<std::uint64_t, Identity> identityOf[2];
  std::map<Identity, std::uint64_t> indexOf[2];

  static std::uint64_t Index(Input& in) {
    // Few enough to collide often, yet reaching 2147483648, which a signed 32-bit integer can't
    // hold, and the two largest 64-bit values.
    static const std::uint64_t kIndices[8] = {0, 1, 2, 3, 7, 1u << 31, ~std::uint64_t{0} - 1,
                                              ~std::uint64_t{0}};
    return kIndices[in.below(8)];
  }

  void check(int i) const {
    for (const auto& entry : indexOf[i]) {
      // Not one of the indices in use, so a call that reports success without writing the index is
      // caught.
      std::uint64_t index = 12345;
      QUARN_FUZZ_CHECK(map[i].index(entry.first, index) && index == entry.second);
    }
  }

  void step(Input& in) {
    const int i = in.byte() & 1;
    Quarn::ObjectIndexMap& o = map[i];
    switch (in.below(5)) {
      case 0: {
        const std::uint64_t index = Index(in);
        const Identity id = in.identity();
        // Both sides must be unused. Once 1 is paired with A, adding 1 with B, 2 with A, or 1 with
        // A again must return false.
        const bool free = identityOf[i].count(index) == 0 && indexOf[i].count(id) == 0;
        QUARN_FUZZ_CHECK(o.add(index, id) == free);
        if (free) {
          identityOf[i].emplace(index, id);
          indexOf[i].emplace(id, index);
        }
        break;
      }
      case 1: {
        const std::uint64_t index = Index(in);
        const Identity got = o.identity(index);
        const auto at = identityOf[i].find(index);
        // Index 0 must read as the null identity whatever the model holds for it, and reading it
        // records no pair.
        if (index == 0) {
          QUARN_FUZZ_CHECK(got == kNull);
        } else if (at != identityOf[i].end()) {
          QUARN_FUZZ_CHECK(got == at->second);
        } else {
          // A fresh identity, paired with nothing before.
          QUARN_FUZZ_CHECK(!got.isNull() && indexOf[i].count(got) == 0);
          // Asking for an unpaired index creates the pair, so the model takes over the generated
          // identity and later calls must return the same one.
          identityOf[i].emplace(index, got);
          indexOf[i].emplace(got, index);
        }
        break;
      }
      case 2: {
        const Identity id = in.identity();
        std::uint64_t index = 4242;
        const auto at = indexOf[i].find(id);
        const bool paired = o.index(id, index);
        QUARN_FUZZ_CHECK(paired == (at != indexOf[i].end()));
        // When the identity has no pair, the caller's variable must keep the value it had.
        QUARN_FUZZ_CHECK(index == (paired ? at->second : 4242));
        break;
      }
      case 3:
        o.clear();
        identityOf[i] = {{0, kNull}};
        indexOf[i] = {{kNull, 0}};
        break;
      default:
        o = map[1 - i];
        identityOf[i] = identityOf[1 - i];
        indexOf[i] = indexOf[1 - i];
        break;
    }
    check(i);
  }
};

}  // namespace

// Everything is built anew for each input, so no state carries over between runs, and the
// destructors release the containers on return. A failed check aborts the process instead of
// returning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Lists lists;
  Groupings groupings;
  Morphisms morphisms;
  IndexMaps indexMaps;
  ObjectIndexMaps objectIndexMaps;
  // Each round reads at least one byte, so the loop ends. A step that runs out of bytes midway
  // finishes with zeros.
  while (!in.empty()) {
    switch (in.below(5)) {
      case 0:
        lists.step(in);
        break;
      case 1:
        groupings.step(in);
        break;
      case 2:
        morphisms.step(in);
        break;
      case 3:
        indexMaps.step(in);
        break;
      default:
        objectIndexMaps.step(in);
        break;
    }
  }
  return 0;
}
