// The type table used from the static initialisers of a program that has the
// library's units linked in statically, where nothing orders this unit's
// initialisation against the library's.

#include <gtest/gtest.h>

#include "Quarn/Objects.h"

namespace {

int earlyInformation;

// Registers before main, from this unit's static initialisation.
const bool registeredEarly =
    (Quarn::registerTypeInformation(Quarn::ObjectType(-7), &earlyInformation), true);

TEST(TypeInformationStatic, RegistrationFromAStaticInitialiserIsKept) {
  ASSERT_TRUE(registeredEarly);
  EXPECT_EQ(Quarn::getTypeInformation(Quarn::ObjectType(-7)), &earlyInformation);
  EXPECT_EQ(Quarn::getTypeInformation(Quarn::ObjectType(7)), nullptr);
}

}  // namespace
