// Helpers for the collection tests: identities from a few bytes, owning
// wrappers for the heap-only containers, walks over handles, and an
// allocation probe that counts live allocations and can make one fail.

#ifndef QUARN_COLLECTIONS_TESTSUPPORT_H_
#define QUARN_COLLECTIONS_TESTSUPPORT_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <new>
#include <vector>

#include "Quarn/Collections.h"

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

// unique_ptr for the containers made by create() and released by destroy().
struct Destroy {
  template <class T>
  void operator()(T* p) const {
    p->destroy();
  }
};
template <class T>
using Owned = std::unique_ptr<T, Destroy>;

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

// Allocations made through the global operator new and not yet released.
long LiveAllocations();

namespace detail {
void FailAllocationAfter(long allowed);  // negative: never fail
}  // namespace detail

// Runs `attempt(state)` with the n-th global allocation from its start
// failing with std::bad_alloc, for n = 0, 1, 2, ... until it runs through.
// `prepare()` makes a fresh state for each attempt (no allocation fails in
// it); after each failure `check(state)` judges what the attempt left.
// Returns how many attempts failed.
template <class Prepare, class Attempt, class Check>
int FailEachAllocation(Prepare prepare, Attempt attempt, Check check) {
  for (int n = 0;; ++n) {
    auto state = prepare();
    bool failed = false;
    detail::FailAllocationAfter(n);
    try {
      attempt(state);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    detail::FailAllocationAfter(-1);
    if (!failed) return n;
    check(state);
  }
}

}  // namespace quarn_test

#endif  // QUARN_COLLECTIONS_TESTSUPPORT_H_
