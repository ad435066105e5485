// Owned: a container made by create() is destroyed exactly once, when its
// owner goes.

#include <gtest/gtest.h>

#include <functional>

#include "Quarn/Collections.h"
#include "testing/CollectionsTesting.h"

namespace {

using quarn_test::Id;
using quarn_test::LiveAllocations;

// Makes a T with create(), fills it under an Owned so that it holds several
// allocations, and checks that the owner's end gives back all of them: a
// missing destroy would leave them live, a second one would give them back
// twice.
template <class T>
void ExpectDestroyedOnce(const std::function<void(T&)>& fill) {
  const long before = LiveAllocations();
  {
    Quarn::Owned<T> owned(T::create());
    fill(*owned);
    EXPECT_GT(LiveAllocations(), before + 2);
  }
  EXPECT_EQ(LiveAllocations(), before);
}

TEST(Owned, DestroysEachKindOfContainerExactlyOnce) {
  ExpectDestroyedOnce<Quarn::IdentityList>([](Quarn::IdentityList& list) {
    for (unsigned char b = 0; b < 200; ++b) list.add(Id(b));
  });
  ExpectDestroyedOnce<Quarn::Morphism>([](Quarn::Morphism& map) {
    for (unsigned char b = 0; b < 200; ++b) map.add(Id(b), Id(b, 1));
  });
  // A grouping destroys its member lists with itself, each once.
  ExpectDestroyedOnce<Quarn::Grouping>([](Quarn::Grouping& grouping) {
    for (unsigned char b = 0; b < 3; ++b) {
      Quarn::IdentityList* list = Quarn::IdentityList::create();
      list->add(Id(b));
      grouping.add(list);
    }
  });
}

}  // namespace
