// The process-wide table of type information per kind of object. The table
// cannot be emptied, so every test uses kinds of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "Quarn/Objects.h"
#include "testing/AllocationFailure.h"

namespace quarn_test {
namespace {

using Quarn::ObjectType;
using Quarn::getTypeInformation;
using Quarn::registerTypeInformation;

// Checks the process-wide table that maps a kind of object to a caller's pointer: lookups of
// absent kinds, replacement, separation of kinds, and a registration that runs out of memory.
// Registrations stay in the table after a test ends, so the kinds a test uses matter to the tests
// that run after it.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Only the addresses of these serve, as distinct pointers to register; their values are never
// read.
int informationA, informationB, informationC, informationD;

TEST(TypeInformation, UnregisteredKindsGiveNull) {
  for (std::int32_t type : {kMin, -1, 0, 1, 4096, kMax}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(getTypeInformation(ObjectType(type)), nullptr);
  }
}

// Serves both as a registration to make and as a lookup with its expected answer. An expected null
// may mean a stored null or a kind that was never registered, since the lookup answers both alike.
struct Registration {
  std::int32_t type;
  void* information;
};
struct RegistryCase {
  const char* name;
  std::vector<Registration> registrations;
  std::vector<Registration> expected;
};

// The kinds 0x10066, 0x66 and -0x10000 + 0x66 agree in their low 16 bits, so a table that cut its
// keys to 16 bits would mix them up. Neighbours such as 199 and 202 are looked up to show that a
// registration does not spill over.
TEST(TypeInformation, LastRegistrationWinsAndKindsStayApart) {
  const RegistryCase cases[] = {
      {"the last registration wins", {{100, &informationA}, {100, &informationB}},
       {{100, &informationB}}},
      {"null is stored", {{101, &informationA}, {101, nullptr}}, {{101, nullptr}}},
      {"negative and large kinds apart",
       {{kMin, &informationA}, {-1, &informationB}, {kMax, &informationC}, {-2, &informationD}},
       {{kMin, &informationA}, {-1, &informationB}, {kMax, &informationC},
        {-2, &informationD}, {kMax - 1, nullptr}, {kMin + 1, nullptr}}},
      {"kinds that share their low bits apart",
       {{0x10066, &informationA}, {0x66, &informationB}, {-0x10000 + 0x66, &informationC}},
       {{0x10066, &informationA}, {0x66, &informationB}, {-0x10000 + 0x66, &informationC}}},
      {"a registration leaves other kinds alone",
       {{200, &informationA}, {201, &informationB}, {200, &informationC}},
       {{200, &informationC}, {201, &informationB}, {199, nullptr}, {202, nullptr}}},
  };
  for (const RegistryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All registrations are made, in order, before any lookup, so that a later one has the chance
    // to disturb an earlier one.
    for (const Registration& r : c.registrations) {
      registerTypeInformation(ObjectType(r.type), r.information);
    }
    for (const Registration& r : c.expected) {
      SCOPED_TRACE(r.type);
      EXPECT_EQ(getTypeInformation(ObjectType(r.type)), r.information);
    }
  }
}

TEST(TypeInformation, FailedRegistrationChangesNothing) {
  // Kind 300 is present beforehand, so that each failure can be checked against an existing entry
  // as well as the new one.
  registerTypeInformation(ObjectType(300), &informationA);
  const int failures = FailEachAllocationOf(
      [] { registerTypeInformation(ObjectType(301), &informationB); },
      [] {
        EXPECT_EQ(getTypeInformation(ObjectType(301)), nullptr);
        EXPECT_EQ(getTypeInformation(ObjectType(300)), &informationA);
      });
  // A new kind needs one allocation, its node in the map, so one attempt fails and the next
  // succeeds.
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(getTypeInformation(ObjectType(301)), &informationB);

  // Replacing the pointer of a present kind allocates nothing.
  EXPECT_EQ(FailEachAllocationOf([] { registerTypeInformation(ObjectType(300), nullptr); },
                                 [] {}),
            0);
  // Shows that the replacement did take effect in the run without failures, and was not merely
  // skipped.
  EXPECT_EQ(getTypeInformation(ObjectType(300)), nullptr);
}

}  // namespace
}  // namespace quarn_test
