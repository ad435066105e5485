// The collection fuzz target's models: two of each container (IdentityList,
// Grouping, Morphism, IndexMap, ObjectIndexMap) beside models on the
// standard containers. Each step reads one operation from the input
// (insertions, removals, look-ups, copies, walks with handles), applies it to
// the container and its model, and checks the container's whole contents
// against the model's.

#ifndef QUARN_FUZZ_COLLECTIONMODELS_H_
#define QUARN_FUZZ_COLLECTIONMODELS_H_

#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Quarn/Collections.h"
#include "fuzz/CollectionWalks.h"
#include "fuzz/FuzzInput.h"

namespace quarn_fuzz {

// Two lists, each beside a std::set holding the identities it should contain. A step lets the low
// bit of one byte choose the list to act on, and the other, 1 - i, serves as the source for
// copies, so no list is ever copied onto itself. The structure owns both lists through raw
// pointers and destroys them at the end, so it must not be copied.
struct Lists {
  Quarn::IdentityList* list[2] = {Quarn::IdentityList::create(), Quarn::IdentityList::create()};
  std::set<Quarn::Identity> model[2];
  ~Lists() {
    list[0]->destroy();
    list[1]->destroy();
  }

  // A std::set iterates in ascending order, so comparing the walk with it as a vector checks the
  // order and the absence of duplicates as well as the members.
  void check(int i) const {
    const std::vector<Quarn::Identity> walk = WalkOf<Quarn::Identity>(*list[i]);
    QUARN_FUZZ_CHECK(walk == std::vector<Quarn::Identity>(model[i].begin(), model[i].end()));
    QUARN_FUZZ_CHECK(list[i]->noOfIdentities() == model[i].size());
  }

  void step(Input& in) {
    const int i = in.byte() & 1;
    Quarn::IdentityList& l = *list[i];
    std::set<Quarn::Identity>& m = model[i];
    switch (in.below(6)) {
      case 0: {
        const Quarn::Identity id = in.identity();
        // The operation and the model's update both happen inside the check, which evaluates its
        // condition once. insert().second is true only for a new member, so adding an identity
        // twice must give true, then false.
        QUARN_FUZZ_CHECK(l.add(id) == m.insert(id).second);
        break;
      }
      case 1: {
        const Quarn::Identity id = in.identity();
        QUARN_FUZZ_CHECK(l.remove(id) == (m.erase(id) == 1));
        break;
      }
      case 2: {
        const Quarn::Identity id = in.identity();
        QUARN_FUZZ_CHECK(l.contains(id) == (m.count(id) == 1));
        break;
      }
      case 3:
        l = *list[1 - i];
        m = model[1 - i];
        break;
      case 4: {
        // The copy is made before the old list goes. After destroy() the reference l dangles, so
        // from here on the list is reached through list[i], as check() does.
        Quarn::IdentityList* copy = Quarn::IdentityList::create(list[1 - i]);
        list[i]->destroy();
        list[i] = copy;
        m = model[1 - i];
        break;
      }
      default:
        // The callback must update the model too, because the walk rereads the sorted members from
        // it after each addition to find the handle's new position.
        WalkBothWays(in, l, m, [&](Input& more) {
          const Quarn::Identity id = more.identity();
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
  std::map<Quarn::IdentityList*, std::set<Quarn::Identity>> model[2];
  // Non-null lists that belong to neither grouping at the moment, with their contents. While they
  // are here this structure has to destroy them; a list that returns to a grouping leaves this
  // vector first, so it has one owner at a time.
  std::vector<std::pair<Quarn::IdentityList*, std::set<Quarn::Identity>>> aside;
  ~Groupings() {
    grouping[0]->destroy();
    grouping[1]->destroy();
    for (auto& entry : aside) entry.first->destroy();
  }

  // The model is keyed by address and the walk is expected in the same order, so both advance in
  // lockstep. The size comparison comes first and keeps expected from running past the model's
  // end.
  void check(int i) const {
    const std::vector<Quarn::IdentityList*> walk = WalkOf<Quarn::IdentityList*>(*grouping[i]);
    QUARN_FUZZ_CHECK(walk.size() == model[i].size());
    QUARN_FUZZ_CHECK(grouping[i]->noOfIdentityLists() == model[i].size());
    auto expected = model[i].begin();
    for (Quarn::IdentityList* member : walk) {
      QUARN_FUZZ_CHECK(member == expected->first);
      if (member != nullptr) {
        const std::vector<Quarn::Identity> ids = WalkOf<Quarn::Identity>(*member);
        QUARN_FUZZ_CHECK(ids == std::vector<Quarn::Identity>(expected->second.begin(), expected->second.end()));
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
        std::set<Quarn::Identity> ids;
        // Zero to three draws, so empty lists occur as well. An identity drawn twice is ignored by
        // both sides: draws A, A, B leave two members.
        for (unsigned k = in.below(4); k > 0; --k) {
          const Quarn::Identity id = in.identity();
          list->add(id);
          ids.insert(id);
        }
        g.add(list);
        m.emplace(list, ids);
        break;
      }
      case 1:
        // A null member, or a list set aside coming back.
        if (aside.empty() || (in.byte() & 1)) {
          // The null member is a single key in the model. Adding it again changes nothing there,
          // and the grouping must likewise still count it once.
          g.add(nullptr);
          m.emplace(nullptr, std::set<Quarn::Identity>());
        } else {
          // A copy, not a reference: pop_back() would leave a reference dangling while the entry
          // is still needed below.
          const auto entry = aside.back();
          aside.pop_back();
          g.add(entry.first);
          m.emplace(entry);
        }
        break;
      case 2: {
        // A member added again stays a member once.
        if (m.empty()) break;
        // below() takes a remainder by the size, so the test for an empty model has to come first.
        auto member = std::next(m.begin(), static_cast<long>(in.below(static_cast<unsigned>(m.size()))));
        g.add(member->first);
        break;
      }
      case 3: {
        // Removing a member hands it back; removing a non-member changes nothing.
        if (!m.empty() && (in.byte() & 1)) {
          auto member = std::next(m.begin(), static_cast<long>(in.below(static_cast<unsigned>(m.size()))));
          QUARN_FUZZ_CHECK(g.remove(member->first));
          // The entry is copied aside before the erase below invalidates member. A null member has
          // nothing to destroy later, so it is not kept.
          if (member->first != nullptr) aside.emplace_back(*member);
          m.erase(member);
        } else if (!aside.empty()) {
          QUARN_FUZZ_CHECK(!g.remove(aside.back().first));
        } else {
          // With nothing aside, null is the one candidate left; it may or may not be a member, and
          // the model's erase count says which.
          QUARN_FUZZ_CHECK(g.remove(nullptr) == (m.erase(nullptr) == 1));
        }
        break;
      }
      case 4: {
        // Copies: fresh lists with the same members, a null member stays null.
        g = *grouping[1 - i];
        // Copied members have new addresses, so they can only be matched by contents. Multisets
        // are needed because different lists may hold the same identities: two empty members in
        // the source must give two empty sets in the copy.
        std::multiset<std::set<Quarn::Identity>> expected, copied;
        bool hasNull = false;
        for (const auto& entry : model[1 - i]) {
          if (entry.first == nullptr) {
            hasNull = true;
          } else {
            expected.insert(entry.second);
          }
        }
        m.clear();
        const std::vector<Quarn::IdentityList*> walk = WalkOf<Quarn::IdentityList*>(g);
        for (Quarn::IdentityList* member : walk) {
          if (member == nullptr) {
            QUARN_FUZZ_CHECK(hasNull);
            m.emplace(nullptr, std::set<Quarn::Identity>());
            continue;
          }
          // A list shared with the source would have two owners and be destroyed twice.
          QUARN_FUZZ_CHECK(model[1 - i].count(member) == 0);
          const std::vector<Quarn::Identity> ids = WalkOf<Quarn::Identity>(*member);
          copied.insert(std::set<Quarn::Identity>(ids.begin(), ids.end()));
          // The model is rebuilt from the walk, since the copies' addresses are known only now;
          // the contents gathered alongside are compared with the source's after the loop.
          m.emplace(member, std::set<Quarn::Identity>(ids.begin(), ids.end()));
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
        const Quarn::Identity id = in.identity();
        // m[list] finds an existing entry, because list was taken from m. Members are ordered by
        // address, so changing a list's contents does not move it within the grouping.
        QUARN_FUZZ_CHECK(list->add(id) == m[list].insert(id).second);
        break;
      }
    }
    check(i);
  }
};

// Two maps from identity to identity, each beside a std::map. Walking a Morphism yields its keys
// only, so check() compares the values separately through find().
struct Morphisms {
  Quarn::Morphism* morphism[2] = {Quarn::Morphism::create(), Quarn::Morphism::create()};
  std::map<Quarn::Identity, Quarn::Identity> model[2];
  ~Morphisms() {
    morphism[0]->destroy();
    morphism[1]->destroy();
  }

  void check(int i) const {
    std::vector<Quarn::Identity> keys;
    for (const auto& entry : model[i]) {
      keys.push_back(entry.first);
      QUARN_FUZZ_CHECK(morphism[i]->find(entry.first) == entry.second);
    }
    QUARN_FUZZ_CHECK(WalkOf<Quarn::Identity>(*morphism[i]) == keys);
    QUARN_FUZZ_CHECK(morphism[i]->noOfEntries() == model[i].size());
  }

  void step(Input& in) {
    const int i = in.byte() & 1;
    Quarn::Morphism& f = *morphism[i];
    auto& m = model[i];
    switch (in.below(5)) {
      case 0: {
        const Quarn::Identity key = in.identity();
        const Quarn::Identity value = in.identity();
        // A key already present keeps its first value: after add(k, a), add(k, b) must return
        // false and find(k) still give a.
        QUARN_FUZZ_CHECK(f.add(key, value) == m.emplace(key, value).second);
        break;
      }
      case 1: {
        const Quarn::Identity key = in.identity();
        QUARN_FUZZ_CHECK(f.remove(key) == (m.erase(key) == 1));
        break;
      }
      case 2: {
        const Quarn::Identity key = in.identity();
        const auto at = m.find(key);
        // A missing key reads as the null identity, and so does a key whose value is null. The key
        // walk and the entry count in check() tell the two apart.
        QUARN_FUZZ_CHECK(f.find(key) == (at == m.end() ? kNull : at->second));
        break;
      }
      case 3:
        f = *morphism[1 - i];
        m = model[1 - i];
        break;
      default: {
        // WalkBothWays needs a std::set of the walked elements, so the keys are copied out of the
        // model. The callback has to add to this set as well as to m, or the walk would lose its
        // position.
        std::set<Quarn::Identity> keys;
        for (const auto& entry : m) keys.insert(entry.first);
        WalkBothWays(in, f, keys, [&](Input& more) {
          const Quarn::Identity key = more.identity();
          const Quarn::Identity value = more.identity();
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

// Identities are numbered from 1 in the order they are first asked for, separately in each map.
// There is no check() here, because index() numbers an unknown identity, so looking one up can
// change the map.
struct IndexMaps {
  Quarn::IndexMap map[2];
  std::map<Quarn::Identity, std::uint64_t> model[2];
  std::uint64_t next[2] = {1, 1};

  void step(Input& in) {
    const int i = in.byte() & 1;
    if (in.below(4) == 0) {
      map[i] = map[1 - i];
      model[i] = model[1 - i];
      // The counter travels with the copy. If the source has numbered three identities, its
      // counter is 4, and the next new identity gets 4 in either map, independently of the other.
      next[i] = next[1 - i];
      // The copy numbers what it has as before and goes on counting.
      for (const auto& entry : model[i]) {
        // Starts as the opposite of the expected answer, so a call that leaves the flag unset
        // fails the check.
        bool isNew = true;
        QUARN_FUZZ_CHECK(map[i].index(entry.first, isNew) == entry.second && !isNew);
      }
      return;
    }
    const Quarn::Identity id = in.identity();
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

// A one-to-one pairing of indices and identities, modelled by two maps that mirror each other.
// Every change has to be made in both.
struct ObjectIndexMaps {
  Quarn::ObjectIndexMap map[2];
  std::map<std::uint64_t, Quarn::Identity> identityOf[2];
  std::map<Quarn::Identity, std::uint64_t> indexOf[2];

  static std::uint64_t Index(Input& in) {
    // Few enough values that indices collide often, with both ends of the 64-bit range and a value
    // that needs bit 31 among them.
    static const std::uint64_t kIndices[8] = {0, 1, 2, 3, 7, 1u << 31, ~std::uint64_t{0} - 1,
                                              ~std::uint64_t{0}};
    return kIndices[in.below(8)];
  }

  void check(int i) const {
    for (const auto& entry : indexOf[i]) {
      // 12345 is not among the indices used, so a lookup that reports success without writing the
      // index is caught.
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
        const Quarn::Identity id = in.identity();
        // Either side being taken refuses the pair. With only (1, A) present, (1, B) and (2, A)
        // must both fail, while (2, B) succeeds.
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
        const Quarn::Identity got = o.identity(index);
        const auto at = identityOf[i].find(index);
        // Index 0 is tested before the model is consulted: it must read as null whatever is paired
        // with it, and reading it records no pair.
        if (index == 0) {
          QUARN_FUZZ_CHECK(got == kNull);
        } else if (at != identityOf[i].end()) {
          QUARN_FUZZ_CHECK(got == at->second);
        } else {
          // A fresh identity, paired with nothing before.
          QUARN_FUZZ_CHECK(!got.isNull() && indexOf[i].count(got) == 0);
          // Asking for an unpaired index creates a pair, so the model adopts the identity it was
          // given. A later request for the same index must return that same identity.
          identityOf[i].emplace(index, got);
          indexOf[i].emplace(got, index);
        }
        break;
      }
      case 2: {
        const Quarn::Identity id = in.identity();
        std::uint64_t index = 4242;
        const auto at = indexOf[i].find(id);
        const bool paired = o.index(id, index);
        QUARN_FUZZ_CHECK(paired == (at != indexOf[i].end()));
        // An unpaired identity must leave the caller's variable as it was, here 4242.
        QUARN_FUZZ_CHECK(index == (paired ? at->second : 4242));
        break;
      }
      case 3:
        o.clear();
        // After clear() index 0 and the null identity count as paired with each other, so a later
        // add() using either must be refused. The models of a new map start without this pair.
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

}  // namespace quarn_fuzz

#endif  // QUARN_FUZZ_COLLECTIONMODELS_H_
