// Helpers for the collection tests: owning wrappers for the heap-only
// containers and walks over handles. Identities from a few bytes come from
// testing/Keys.h, the allocation probe (live counts, failing allocations)
// from testing/AllocationFailure.h.

#ifndef QUARN_TESTING_COLLECTIONSTESTING_H_
#define QUARN_TESTING_COLLECTIONSTESTING_H_

#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "Quarn/Collections.h"
#include "testing/AllocationFailure.h"
#include "testing/Keys.h"

namespace quarn_test {

// The library's owner of the containers made by create().
using Quarn::Owned;

// Every element from `from` up to `to`, read with * and stepped with ++.
template <class T>
std::vector<T> Walk(Quarn::ConstSetIterator<T> from, const Quarn::ConstSetIterator<T>& to) {
  std::vector<T> seen;
  for (; from != to; ++from) seen.push_back(*from);
  return seen;
}
// Id(first, last) with random bytes kept under the masks: a small key space,
// in which the model tests meet repeats and removals of members often.
inline Quarn::Identity RandomId(std::mt19937& random, unsigned firstMask, unsigned lastMask) {
  std::uniform_int_distribution<unsigned> byte(0, 255);
  const auto first = static_cast<unsigned char>(byte(random) & firstMask);
  return Id(first, static_cast<unsigned char>(byte(random) & lastMask));
}

// Every element of `c`, in its order.
template <class Container>
auto WalkAll(const Container& c) -> std::vector<std::decay_t<decltype(*c.begin())>> {
  return Walk(c.begin(), c.end());
}

}  // namespace quarn_test

#endif  // QUARN_TESTING_COLLECTIONSTESTING_H_
