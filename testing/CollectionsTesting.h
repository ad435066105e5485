// Helpers for the collection tests: identities from a few bytes, owning
// wrappers for the heap-only containers and walks over handles. The
// allocation probe (live counts, failing allocations) comes from
// testing/AllocationFailure.h.

#ifndef QUARN_TESTING_COLLECTIONSTESTING_H_
#define QUARN_TESTING_COLLECTIONSTESTING_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "Quarn/Collections.h"
#include "testing/AllocationFailure.h"

namespace Quarn {
// Prints an identity in its hyphenated form in test messages.
inline void PrintTo(const Identity& identity, std::ostream* out) {
  char text[37];
  identity.string(text);
  *out << text;
}
}  // namespace Quarn

namespace quarn_test {

// The identity whose byte 0 is `first`, byte 15 is `last` and every other
// byte is `fill`.
Quarn::Identity Id(unsigned char first, unsigned char last = 0, unsigned char fill = 0);
inline Quarn::Identity NullId() { return Quarn::Identity(Quarn::NullKey); }

// The library's owner of the containers made by create().
using Quarn::Owned;

// Every element from `from` up to `to`, read with * and stepped with ++.
template <class T>
std::vector<T> Walk(Quarn::ConstSetIterator<T> from, const Quarn::ConstSetIterator<T>& to) {
  std::vector<T> seen;
  for (; from != to; ++from) seen.push_back(*from);
  return seen;
}
template <class Container>
auto WalkAll(const Container& c) -> std::vector<std::decay_t<decltype(*c.begin())>> {
  return Walk(c.begin(), c.end());
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_COLLECTIONSTESTING_H_
