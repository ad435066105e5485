// The version a program is compiled against (the macros) and the one the
// shared library it runs with reports agree, and the string spells the
// three numbers.

#include <Quarn/Base.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Version, TheLibraryReportsTheVersionOfItsHeaders) {
  const char* const version = Quarn::LibraryVersion();
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version, QUARN_VERSION_STRING);
  EXPECT_EQ(std::string(QUARN_VERSION_STRING),
            std::to_string(QUARN_VERSION_MAJOR) + "." + std::to_string(QUARN_VERSION_MINOR) +
                "." + std::to_string(QUARN_VERSION_PATCH));
}

}  // namespace
