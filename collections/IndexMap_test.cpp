// IndexMap: numbering in order of first appearance, copies, failure safety.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "Quarn/Collections.h"
#include "testing/CollectionsTesting.h"

namespace {

using Quarn::Identity;
using Quarn::IndexMap;
using quarn_test::Id;
using quarn_test::NullId;

// Pairs both results of one index call, so that a whole sequence of answers can be compared at
// once.
struct Answer {
  std::uint64_t number;
  bool isNew;
  bool operator==(const Answer& o) const { return number == o.number && isNew == o.isNew; }
};
// GoogleTest finds this by argument-dependent lookup and uses it in failure messages: {2, true}
// prints as "2 new".
void PrintTo(const Answer& a, std::ostream* out) { *out << a.number << (a.isNew ? " new" : " seen"); }

// Asking isn't a passive query: an identity not seen before is entered and takes the next number,
// so the order of Ask calls matters in every test here.
Answer Ask(const IndexMap& map, const Identity& id) {
  bool isNew = false;
  const std::uint64_t number = map.index(id, isNew);
  return {number, isNew};
}

TEST(IndexMapTest, NumbersInOrderOfFirstAppearance) {
  struct Case {
    const char* name;
    std::vector<Identity> presented;
    std::vector<Answer> answers;
  };
  // In byte order these run B, C, A, so numbering by sorted position would give other answers than
  // numbering by appearance.
  const Identity A = Id(0x80), B = Id(0x01), C = Id(0x7F);
  const Case cases[] = {
      {"repeat, new, repeat", {A, A, B, A}, {{1, true}, {1, false}, {2, true}, {1, false}}},
      {"null first is numbered 1", {NullId(), A, NullId()}, {{1, true}, {2, true}, {1, false}}},
      {"identity order does not matter", {A, B, C}, {{1, true}, {2, true}, {3, true}}},
      {"repeats do not advance the count",
       {C, C, C, C, B},
       {{1, true}, {1, false}, {1, false}, {1, false}, {2, true}}},
      // The count stays at the last number handed out, not at the number of
      // the identity asked for last.
      {"a repeat of an earlier identity, then a new one",
       {A, B, C, A, NullId(), B, Id(0x02)},
       {{1, true}, {2, true}, {3, true}, {1, false}, {4, true}, {2, false}, {5, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new map for each case, so numbering starts again at 1.
    const IndexMap map;  // const, and it numbers still
    std::vector<Answer> answers;
    for (const Identity& id : c.presented) answers.push_back(Ask(map, id));
    EXPECT_EQ(answers, c.answers);
  }
}

// For i = 0 the bytes are (255, 255), for i = 256 (254, 255) and for i = 999 (252, 24), so all
// 1000 identities differ. The second pass must find each number unchanged.
TEST(IndexMapTest, ManyIdentitiesGetOneToN) {
  IndexMap map;
  const std::uint64_t n = 1000;
  for (std::uint64_t i = 0; i < n; ++i) {
    // Descending identities, to keep identity order and appearance apart.
    const Identity id = Id(static_cast<unsigned char>(255 - i / 256), static_cast<unsigned char>(255 - i % 256));
    ASSERT_EQ(Ask(map, id), (Answer{i + 1, true}));
  }
  for (std::uint64_t i = 0; i < n; ++i) {
    const Identity id = Id(static_cast<unsigned char>(255 - i / 256), static_cast<unsigned char>(255 - i % 256));
    ASSERT_EQ(Ask(map, id), (Answer{i + 1, false}));
  }
}

// The same two identities are presented in opposite orders, so a count or table shared between
// maps would give wrong numbers.
TEST(IndexMapTest, MapsNumberIndependently) {
  IndexMap one, other;
  const Identity A = Id(1), B = Id(2);
  Ask(one, A);
  Ask(one, B);
  Ask(other, B);
  Ask(other, A);
  EXPECT_EQ(Ask(one, A).number, 1u);
  EXPECT_EQ(Ask(other, A).number, 2u);
}

TEST(IndexMapTest, CopyAssignmentCopiesEntriesAndCount) {
  IndexMap source, target;
  Ask(source, Id(1));
  Ask(source, Id(2));
  Ask(target, Id(9));
  // The count comes along with the entries: `target` had reached 1 but now continues from 2, so
  // the next new identity gets 3.
  target = source;
  EXPECT_EQ(Ask(target, Id(2)), (Answer{2, false}));
  EXPECT_EQ(Ask(target, Id(9)), (Answer{3, true}));  // its old entry is gone
  EXPECT_EQ(Ask(source, Id(9)), (Answer{3, true}));  // numbered on its own
  EXPECT_EQ(Ask(source, Id(4)), (Answer{4, true}));
  EXPECT_EQ(Ask(target, Id(4)), (Answer{4, true}));
  const IndexMap& same = target;
  target = same;
  EXPECT_EQ(Ask(target, Id(4)), (Answer{4, false}));
}

TEST(IndexMapTest, OutOfMemoryNumbersNothingAndKeepsTheCount) {
  // At these sizes storing one more entry has to allocate, which the demand for at least one
  // failure relies on.
  for (std::uint64_t n : {0u, 16u}) {
    SCOPED_TRACE(n);
    auto prepare = [n] {
      auto map = std::make_unique<IndexMap>();
      for (std::uint64_t i = 0; i < n; ++i) Ask(*map, Id(static_cast<unsigned char>(i), 0, 0x44));
      return map;
    };
    int failures = quarn_test::FailEachAllocation(
        prepare, [](std::unique_ptr<IndexMap>& m) { Ask(*m, Id(0xEE)); },
        [n](std::unique_ptr<IndexMap>& m) {
          // With n = 16, 0xEF must get 17 and 0xEE then 18. Had the failed call moved the count,
          // 0xEF would get 18; had it left an entry, 0xEE would come back as seen.
          EXPECT_EQ(Ask(*m, Id(0xEF)), (Answer{n + 1, true}));
          EXPECT_EQ(Ask(*m, Id(0xEE)), (Answer{n + 2, true}));
        });
    EXPECT_GE(failures, 1);

    IndexMap other;
    Ask(other, Id(0xEE));
    failures = quarn_test::FailEachAllocation(
        prepare, [&](std::unique_ptr<IndexMap>& m) { *m = other; },
        [n](std::unique_ptr<IndexMap>& m) {
          // A failed assignment must keep the old entries: with n = 16 this identity still has
          // number 1, while with n = 0 it's new and takes 1.
          EXPECT_EQ(Ask(*m, Id(0, 0, 0x44)), (Answer{1, n == 0}));
          // Only `other` holds 0xEE, so finding it new shows that nothing was carried over.
          EXPECT_EQ(Ask(*m, Id(0xEE)).isNew, true);
        });
    EXPECT_GE(failures, 1);
  }
}

}  // namespace
