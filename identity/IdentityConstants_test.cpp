// Identities made in constant expressions: the literals and text readings of
// constants against the library's readings at run time, the comparisons,
// the hash and the integers evaluated by the compiler against the same
// evaluated by the program. Compiled twice, as C++17 and as C++20 (where
// the literals are consteval and operator<=> joins the comparisons).

#include <gtest/gtest.h>

#include <Quarn/Identities.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#if __cplusplus > 201703L
#define CONSTANTS_SUITE IdentityConstantsCpp20
#else
#define CONSTANTS_SUITE IdentityConstants
#endif

namespace {

using Quarn::Identity;
using namespace Quarn::literals;

// The literals of both forms, each beside its text.
struct Constant {
  const char* text;
  bool rfc;  // the standard text (_rfc), else the library's form (_quarn)
  Identity id;
};
constexpr Constant kConstants[] = {
    {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", true, "6ba7b810-9dad-11d1-80b4-00c04fd430c8"_rfc},
    {"6BA7B811-9DAD-11D1-80B4-00C04FD430C8", true, "6BA7B811-9DAD-11D1-80B4-00C04FD430C8"_rfc},
    {"00000000-0000-0000-0000-000000000000", true, "00000000-0000-0000-0000-000000000000"_rfc},
    {"ffffffff-ffff-ffff-ffff-ffffffffffff", true, "ffffffff-ffff-ffff-ffff-ffffffffffff"_rfc},
    {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f", true, "017f22e2-79b0-7cc3-98c4-dc0c0c07398f"_rfc},
    {"00010203-0405-0607-0809-0a0b0c0d0e0f", false, "00010203-0405-0607-0809-0a0b0c0d0e0f"_quarn},
    {"00010203-0405-0607-0809-0A0B0C0D0E0F", false, "00010203-0405-0607-0809-0A0B0C0D0E0F"_quarn},
    {"AwIBAAcGBQQLCgkIDw4NDA", false, "AwIBAAcGBQQLCgkIDw4NDA"_quarn},
    {"AAAAAAAAAAAAAAAAAAAAAA", false, "AAAAAAAAAAAAAAAAAAAAAA"_quarn},
    {"/////////////////////w", false, "/////////////////////w"_quarn},
    {"+/+/+/+/+/+/+/+/+/+/+Q", false, "+/+/+/+/+/+/+/+/+/+/+Q"_quarn},
    {"ffffffff-ffff-ffff-ffff-fffffffffffe", false, "ffffffff-ffff-ffff-ffff-fffffffffffe"_quarn},
};

// What the compiler makes of the table, beside the values it is known to
// name.
static_assert(kConstants[0].id == Identity::namespaceDns());
static_assert(kConstants[1].id == Identity::namespaceUrl());
static_assert(kConstants[2].id == Identity::null() && kConstants[2].id.isNull());
static_assert(kConstants[3].id == (Identity::max)() && kConstants[3].id.isMax());
static_assert(!kConstants[0].id.isNull() && !kConstants[0].id.isMax());
static_assert(kConstants[5].id == kConstants[6].id && kConstants[6].id == kConstants[7].id);
static_assert(kConstants[8].id.isNull() && kConstants[9].id.isMax());
static_assert(Identity::fromRfcText("6ba7b812-9dad-11d1-80b4-00c04fd430c8") ==
              Identity::namespaceOid());
static_assert(Identity::fromText("14b8a76b-ad9d-d111-80b4-00c04fd430c8") ==
              Identity::namespaceX500());
// The standard text and the library's differ in the order of the first
// three fields' bytes.
static_assert("00010203-0405-0607-0809-0a0b0c0d0e0f"_rfc ==
              "03020100-0504-0706-0809-0a0b0c0d0e0f"_quarn);

TEST(CONSTANTS_SUITE, LiteralsEqualTheRunTimeReadings) {
  for (const Constant& c : kConstants) {
    SCOPED_TRACE(c.text);
    const std::optional<Identity> read =
        c.rfc ? Identity::parseRfc(c.text) : Identity::parse(c.text, Quarn::TextReading::Strict);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(c.id, *read);
    // And the same functions at run time.
    EXPECT_EQ(c.rfc ? Identity::fromRfcText(c.text) : Identity::fromText(c.text), *read);
  }
}

// Texts of constants each reading refuses, beside the readings at run time.
TEST(CONSTANTS_SUITE, MalformedTextsThrowAtRunTime) {
  const std::string_view withZero("00010203-0405-0607-0809-0a0b0c0d0e\0f", 36);
  const std::string_view texts[] = {
      "",
      "00010203-0405-0607-0809-0a0b0c0d0e0",    // 35 characters
      "00010203-0405-0607-0809-0a0b0c0d0e0f0",  // 37
      "00010203-0405-0607-0809-0a0b0c0d0e0g",   // not a hexadecimal digit
      "0001020-30405-0607-0809-0a0b0c0d0e0f",   // a hyphen one place early
      "00010203-0405-0607-0809+0a0b0c0d0e0f",   // something else where a hyphen stands
      "00010203-0405-0607-0809-0a0b0c0d0e0 ",   // a space
      " 0010203-0405-0607-0809-0a0b0c0d0e0f",
      "000102030405060708090a0b0c0d0e0f",       // no hyphens
      "{00010203-0405-0607-0809-0a0b0c0d0e0f}", // braces
      withZero,
      "AwIBAAcGBQQLCgkIDw4NDB",   // the last character's low bits set
      "AwIBAAcGBQQLCgkIDw4ND",    // 21
      "AwIBAAcGBQQLCgkIDw4NDAA",  // 23
      "AwIBAAcGBQQLCgkIDw4N==",   // padding
      "AwIBAAcGBQQLCgkIDw4-DA",   // outside the alphabet
  };
  for (const std::string_view text : texts) {
    SCOPED_TRACE(std::string(text));
    EXPECT_FALSE(Identity::parseRfc(text).has_value());
    EXPECT_FALSE(Identity::parse(text, Quarn::TextReading::Strict).has_value());
    EXPECT_THROW(Identity::fromRfcText(text), std::invalid_argument);
    EXPECT_THROW(Identity::fromText(text), std::invalid_argument);
  }
#if !defined(QUARN_INTERNAL_HAVE_CONSTEVAL)
  // In C++17 a literal outside a constant expression is read at run time.
  EXPECT_THROW("00010203-0405-0607-0809-0a0b0c0d0e0g"_rfc, std::invalid_argument);
  EXPECT_THROW("AwIBAAcGBQQLCgkIDw4NDB"_quarn, std::invalid_argument);
#endif
}

// Texts one or two characters away from canonical ones, of every length
// around 22 and 36: the readings of constants accept exactly what the strict
// readings accept and give the same keys.
TEST(CONSTANTS_SUITE, ReadingsOfConstantsAgreeWithTheStrictReadings) {
  std::mt19937_64 random(29);
  const char alphabet[] = "0123456789abcdefABCDEFgG-+/=wQ \x80";
  for (int n = 0; n < 200000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    char hyphenated[37], base64[23];
    Quarn::KeyToString(key, hyphenated);
    Quarn::KeyToBase64(key, base64);
    std::string text = n % 2 == 0 ? hyphenated : base64;
    for (int edits = static_cast<int>(random() % 3); edits > 0; --edits) {
      const std::size_t at = random() % (text.size() + 1);
      switch (random() % 3) {
        case 0:
          if (at < text.size()) text[at] = alphabet[random() % (sizeof alphabet - 1)];
          break;
        case 1:
          text.insert(at, 1, alphabet[random() % (sizeof alphabet - 1)]);
          break;
        default:
          if (at < text.size()) text.erase(at, 1);
          break;
      }
    }
    SCOPED_TRACE(text);
    const std::optional<Identity> strict = Identity::parse(text, Quarn::TextReading::Strict);
    std::optional<Identity> constant;
    try {
      constant = Identity::fromText(text);
    } catch (const std::invalid_argument&) {
    }
    ASSERT_EQ(constant, strict);
    const std::optional<Identity> rfc = Identity::parseRfc(text);
    std::optional<Identity> rfcConstant;
    try {
      rfcConstant = Identity::fromRfcText(text);
    } catch (const std::invalid_argument&) {
    }
    ASSERT_EQ(rfcConstant, rfc);
  }
}

// Keys whose order the signedness of a byte, a comparison of the wrong end
// first, or a comparison of only one half would get wrong.
constexpr Identity kOrdered[] = {
    Identity::null(),
    "00000000-0000-0000-0000-000000000001"_quarn,
    "00000000-0000-0000-0000-00000000007f"_quarn,
    "00000000-0000-0000-0000-000000000080"_quarn,
    "00000000-0000-0000-0100-000000000000"_quarn,
    "00000000-0000-0000-ff00-000000000000"_quarn,
    "00000000-0000-0001-0000-000000000000"_quarn,
    "00000000-0000-0080-0000-000000000000"_quarn,
    "01ffffff-ffff-ffff-ffff-ffffffffffff"_quarn,
    "02000000-0000-0000-0000-000000000000"_quarn,
    "7fffffff-ffff-ffff-ffff-ffffffffffff"_quarn,
    "80000000-0000-0000-0000-000000000000"_quarn,
    "ffffffff-ffff-ffff-ffff-fffffffffffe"_quarn,
    (Identity::max)(),
};
constexpr std::size_t kKeys = sizeof kOrdered / sizeof kOrdered[0];

// Every comparison of every pair, as the compiler evaluates them: bit 0 ==,
// 1 !=, 2 <, 3 <=, 4 >, 5 >=, 6 and 7 <=> less and greater.
struct Comparisons {
  unsigned bits[kKeys][kKeys] = {};
};
constexpr unsigned Compare(const Identity& a, const Identity& b) {
  unsigned bits = (a == b ? 1u : 0u) | (a != b ? 2u : 0u) | (a < b ? 4u : 0u) |
                  (a <= b ? 8u : 0u) | (a > b ? 16u : 0u) | (a >= b ? 32u : 0u);
#if defined(__cpp_impl_three_way_comparison) && defined(__cpp_lib_three_way_comparison)
  bits |= ((a <=> b) < 0 ? 64u : 0u) | ((a <=> b) > 0 ? 128u : 0u);
#endif
  return bits;
}
constexpr Comparisons CompareAll() {
  Comparisons all;
  for (std::size_t i = 0; i < kKeys; ++i) {
    for (std::size_t j = 0; j < kKeys; ++j) all.bits[i][j] = Compare(kOrdered[i], kOrdered[j]);
  }
  return all;
}
constexpr Comparisons kCompiled = CompareAll();

static_assert(kOrdered[3] > kOrdered[2] && kOrdered[11] > kOrdered[10]);
static_assert(kOrdered[8] < kOrdered[9] && !(kOrdered[9] < kOrdered[8]));
static_assert(kOrdered[kKeys - 1] >= kOrdered[kKeys - 1] && kOrdered[0] <= kOrdered[0]);

TEST(CONSTANTS_SUITE, ComparisonsInConstantExpressionsAgreeWithRunTime) {
  for (std::size_t i = 0; i < kKeys; ++i) {
    for (std::size_t j = 0; j < kKeys; ++j) {
      SCOPED_TRACE(testing::Message() << i << " against " << j);
      // Keys copied at run time, so that nothing is folded.
      unsigned char a[16], b[16];
      kOrdered[i].key(a);
      kOrdered[j].key(b);
      const Identity x(a), y(b);
      EXPECT_EQ(kCompiled.bits[i][j], Compare(x, y));
      // The table is in ascending order.
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(expected < 0, x < y);
      EXPECT_EQ(expected == 0, x == y);
      EXPECT_EQ(std::memcmp(a, b, 16) < 0, x < y);
    }
  }
}

// The hash, the key's bytes and the integers evaluated by the compiler.
struct Values {
  std::size_t hash[kKeys] = {};
  unsigned char key[kKeys][16] = {};
  std::uint64_t high[kKeys] = {}, low[kKeys] = {};
};
constexpr Values ValuesOfAll() {
  Values values;
  for (std::size_t i = 0; i < kKeys; ++i) {
    values.hash[i] = std::hash<Identity>()(kOrdered[i]);
    kOrdered[i].key(values.key[i]);
    values.high[i] = kOrdered[i].toU64Pair().first;
    values.low[i] = kOrdered[i].toU64Pair().second;
  }
  return values;
}
constexpr Values kCompiledValues = ValuesOfAll();

static_assert("6ba7b810-9dad-11d1-80b4-00c04fd430c8"_rfc.toU64Pair() ==
              std::pair<std::uint64_t, std::uint64_t>(0x6ba7b8109dad11d1u, 0x80b400c04fd430c8u));
static_assert(Identity::fromU64Pair(0x6ba7b8109dad11d1u, 0x80b400c04fd430c8u) ==
              Identity::namespaceDns());
#if defined(QUARN_INTERNAL_HAVE_INT128)
static_assert(Identity::fromU128(Identity::namespaceUrl().toU128()) == Identity::namespaceUrl());
static_assert(((Identity::max)().toU128() >> 64) == 0xffffffffffffffffu);
#endif

TEST(CONSTANTS_SUITE, HashKeyAndIntegersInConstantExpressionsAgreeWithRunTime) {
  for (std::size_t i = 0; i < kKeys; ++i) {
    SCOPED_TRACE(i);
    unsigned char key[16];
    kOrdered[i].key(key);
    const Identity id(key);
    EXPECT_EQ(kCompiledValues.hash[i], std::hash<Identity>()(id));
    EXPECT_EQ(std::memcmp(kCompiledValues.key[i], key, 16), 0);
    EXPECT_EQ(kCompiledValues.high[i], id.toU64Pair().first);
    EXPECT_EQ(kCompiledValues.low[i], id.toU64Pair().second);
  }
}

// The integers are the standard bytes, first most significant, and come
// back to the same key.
TEST(CONSTANTS_SUITE, IntegersAreTheStandardBytesInOrder) {
  std::mt19937_64 random(30);
  for (int n = 0; n < 10000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    const Identity id(key);
    unsigned char bytes[16];
    id.rfcBytes(bytes);
    std::uint64_t high = 0, low = 0;
    for (int i = 0; i < 8; ++i) {
      high = (high << 8) | bytes[i];
      low = (low << 8) | bytes[8 + i];
    }
    ASSERT_EQ(id.toU64Pair(), std::make_pair(high, low));
    ASSERT_EQ(Identity::fromU64Pair(high, low), id);
#if defined(QUARN_INTERNAL_HAVE_INT128)
    const Quarn::Uint128 value = id.toU128();
    ASSERT_EQ(static_cast<std::uint64_t>(value >> 64), high);
    ASSERT_EQ(static_cast<std::uint64_t>(value), low);
    ASSERT_EQ(Identity::fromU128(value), id);
#endif
  }
}

}  // namespace
