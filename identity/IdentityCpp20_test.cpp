// Identity in a C++20 program: operator<=> gives the byte-wise order where
// the compiler and the standard library both have three-way comparison, and
// (where {fmt} is found) format strings are checked while compiling.

#include <Quarn/Format.h>
#include <Quarn/Identities.h>

#include <gtest/gtest.h>

#include <compare>
#include <cstring>
#include <random>

// The header declares operator<=> exactly when both sides have it (libc++ 14
// has the language feature but not the library's).
#if defined(__cpp_impl_three_way_comparison) && defined(__cpp_lib_three_way_comparison)
#if !defined(QUARN_INTERNAL_HAVE_THREE_WAY)
#error "a C++20 build with three-way comparison declares Identity's operator<=>"
#endif
#elif defined(QUARN_INTERNAL_HAVE_THREE_WAY)
#error "operator<=> is declared without the standard library's three-way comparison"
#endif

namespace {

#if defined(QUARN_INTERNAL_HAVE_THREE_WAY)
static_assert(std::is_same_v<decltype(std::declval<Quarn::Identity>() <=>
                                      std::declval<Quarn::Identity>()),
                             std::strong_ordering>);
static_assert(noexcept(std::declval<Quarn::Identity>() <=> std::declval<Quarn::Identity>()));

TEST(IdentityThreeWay, AgreesWithMemcmp) {
  std::mt19937 random(8);
  for (int n = 0; n < 20000; ++n) {
    unsigned char a[16], b[16];
    for (int i = 0; i < 16; ++i) {
      a[i] = static_cast<unsigned char>(random() % 3 * 0x7f);  // 0x00, 0x7f, 0xfe: signedness shows
      b[i] = static_cast<unsigned char>(random() % 3 * 0x7f);
    }
    if (n % 7 == 0) std::memcpy(b, a, 16);
    const int cmp = std::memcmp(a, b, 16);
    const Quarn::Identity x(a), y(b);
    const std::strong_ordering order = x <=> y;
    ASSERT_EQ(cmp < 0, order == std::strong_ordering::less);
    ASSERT_EQ(cmp == 0, order == std::strong_ordering::equal);
    ASSERT_EQ(cmp > 0, order == std::strong_ordering::greater);
    ASSERT_EQ(cmp < 0, x < y);
    ASSERT_EQ(cmp >= 0, x >= y);
  }
}
#endif  // QUARN_INTERNAL_HAVE_THREE_WAY

#if defined(QUARN_INTERNAL_HAVE_FMT)
TEST(IdentityThreeWay, FormatStringsCheckedWhileCompiling) {
  const unsigned char key[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const Quarn::Identity id(key);
  EXPECT_EQ(fmt::format("{} {:b} {:r}", id, id, id),
            "00010203-0405-0607-0809-0a0b0c0d0e0f AwIBAAcGBQQLCgkIDw4NDA "
            "03020100-0504-0706-0809-0a0b0c0d0e0f");
}
#endif

}  // namespace
