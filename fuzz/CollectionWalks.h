// Walks for the collection fuzz target: a container's whole contents read
// through its handles, and a handle stepped both ways beside a position in
// its model (the sorted members) while the input adds members between steps.

#ifndef QUARN_FUZZ_COLLECTIONWALKS_H_
#define QUARN_FUZZ_COLLECTIONWALKS_H_

#include <cstddef>
#include <iterator>
#include <set>
#include <vector>

#include "Quarn/Collections.h"
#include "fuzz/FuzzInput.h"

namespace quarn_fuzz {

inline const Quarn::Identity kNull(Quarn::NullKey);

// What reading a handle at the end position yields.
template <class T>
T NullElement() {
  return T{};
}
template <>
inline Quarn::Identity NullElement<Quarn::Identity>() {
  return kNull;
}

template <class T, class Container>
std::vector<T> WalkOf(const Container& c) {
  std::vector<T> seen;
  const Quarn::ConstSetIterator<T> end = c.end();
  for (Quarn::ConstSetIterator<T> at = c.begin(); at != end; ++at) seen.push_back(*at);
  return seen;
}

// Steps a handle of `container` and a model position (an index into the
// sorted members, the member count standing for the end) side by side.
// Between steps the input may add a member, which must leave the handle where
// it was.
template <class T, class Container, class Add>
void WalkBothWays(Input& in, Container& container, std::set<T>& model, Add add) {
  auto positionOf = [&](const T& element, bool atEnd) -> std::size_t {
    return atEnd ? model.size()
                 : static_cast<std::size_t>(std::distance(model.begin(), model.find(element)));
  };
  std::vector<T> members(model.begin(), model.end());
  bool fromEnd = in.byte() & 1;
  Quarn::ConstSetIterator<T> handle = fromEnd ? container.end() : container.begin();
  std::size_t at = fromEnd ? members.size() : 0;
  const T nullElement = NullElement<T>();
  for (unsigned steps = in.below(24); steps > 0 && !in.empty(); --steps) {
    const std::size_t n = members.size();
    const std::size_t before = at;
    switch (in.below(6)) {
      case 0:
        ++handle;
        if (at < n) ++at;
        break;
      case 1:
        --handle;
        at = at == 0 ? n : at - 1;
        break;
      case 2: {
        const Quarn::ConstSetIterator<T> old = handle++;
        if (at < n) ++at;
        QUARN_FUZZ_CHECK((before == n ? nullElement : members[before]) == *Quarn::ConstSetIterator<T>(old));
        break;
      }
      case 3: {
        const Quarn::ConstSetIterator<T> old = handle--;
        at = at == 0 ? n : at - 1;
        QUARN_FUZZ_CHECK((before == n ? nullElement : members[before]) == *Quarn::ConstSetIterator<T>(old));
        break;
      }
      case 4: {
        // A copy is independent, and equal to the handle it copies.
        Quarn::ConstSetIterator<T> copy(handle);
        QUARN_FUZZ_CHECK(copy == handle);
        ++copy;
        QUARN_FUZZ_CHECK((copy == handle) == (at == n));
        break;
      }
      default: {
        // A member joins; the handle stays at its element (or the end).
        const bool atEnd = at == n;
        const T here = atEnd ? nullElement : members[at];
        add(in);
        members.assign(model.begin(), model.end());
        at = positionOf(here, atEnd);
        break;
      }
    }
    QUARN_FUZZ_CHECK(*handle == (at == members.size() ? nullElement : members[at]));
    QUARN_FUZZ_CHECK((handle == container.end()) == (at == members.size()));
  }
}

}  // namespace quarn_fuzz

#endif  // QUARN_FUZZ_COLLECTIONWALKS_H_
