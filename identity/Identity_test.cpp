// Identity: construction from text, order, equality, and the values it
// gives back.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>
#include <Quarn/IdentityText.h>

#include "testing/Keys.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using quarn_test::IdFilled;
using quarn_test::IdOfBytes;

const Quarn::Identity kCounting =
    IdOfBytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});

struct TextCase {
  std::string text;
  bool null;  // otherwise kCounting
};

// The text constructor has no way to report a rejection other than the null identity. The two
// null-key texts at the end of the table are valid, yet give the same result as the rejected ones.
TEST(Identity, FromText) {
  const TextCase cases[] = {
      {"AwIBAAcGBQQLCgkIDw4NDA", false},
      {"00010203-0405-0607-0809-0a0b0c0d0e0f", false},
      {"00010203-0405-0607-0809-0A0B0C0D0E0F", false},
      {"00010203+0405+0607+0809+0a0b0c0d0e0f", false},
      {"000102030405060708090a0b0c0d0e0f", true},         // 32 characters
      {"AwIBAAcGBQQLCgkIDw4NDB", true},                   // last character not A, Q, g, w
      {"AwIBAAcGBQQLCgkIDw4ND", true},                    // 21
      {"AwIBAAcGBQQLCgkIDw4NDAA", true},                  // 23
      {"00010203-0405-0607-0809-0a0b0c0d0e0", true},      // 35
      {"00010203-0405-0607-0809-0a0b0c0d0e0f0", true},    // 37
      {"00010203-0405-0607-0809-0a0b0c0d0ezz", true},     // rejected field
      {"", true},
      {Quarn::NullBase64Key, true},
      {Quarn::NullStringKey, true},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    const Quarn::Identity id(c.text.c_str());
    if (c.null) {
      EXPECT_TRUE(id.isNull());
    } else {
      EXPECT_EQ(kCounting, id);
    }
  }
  EXPECT_TRUE(Quarn::Identity(Quarn::NullKey).isNull());
}

TEST(Identity, TextFormsGiveTheIdentityBack) {
  // The fixed seed gives the same keys on each run, so a failure can be repeated.
  std::mt19937 random(99);
  for (int n = 0; n < 2000; ++n) {
    unsigned char key[16];
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
    const Quarn::Identity id(key);
    char text[37];
    char base64[23];
    id.string(text);
    id.base64(base64);
    ASSERT_EQ(id, Quarn::Identity(text)) << text;
    ASSERT_EQ(id, Quarn::Identity(base64)) << base64;
    // Compares the raw bytes as well, so the check does not rest on operator== alone.
    unsigned char back[16];
    id.key(back);
    ASSERT_EQ(0, std::memcmp(key, back, 16));
  }
}

TEST(Identity, OrderIsUnsignedBytewise) {
  // Each identity orders strictly before the next.
  const Quarn::Identity ascending[] = {
      IdFilled(0),
      IdOfBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
      IdOfBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}),
      IdOfBytes({0, 0, 0, 0, 0, 0, 0, 1}),  // byte 7 outweighs all of 8-15
      IdOfBytes({0, 0, 0, 0, 0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
      IdOfBytes({0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                 0xff, 0xff, 0xff}),
      IdOfBytes({0x02}),
      IdOfBytes({0x7f}),
      IdOfBytes({0x80}),
      IdFilled(0xff),
  };
  const int n = static_cast<int>(sizeof ascending / sizeof ascending[0]);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      SCOPED_TRACE(testing::Message() << i << " against " << j);
      EXPECT_EQ(i < j, ascending[i] < ascending[j]);
      EXPECT_EQ(i == j, ascending[i] == ascending[j]);
      EXPECT_EQ(i != j, ascending[i] != ascending[j]);
      EXPECT_EQ(i > j, ascending[i] > ascending[j]);
      EXPECT_EQ(i <= j, ascending[i] <= ascending[j]);
      EXPECT_EQ(i >= j, ascending[i] >= ascending[j]);
    }
  }
}

// Bytes are limited to 0, 1 and 2, so two keys share their first byte about one time in three and
// the comparison often has to look further in.
TEST(Identity, OrderAgreesWithMemcmpOnRandomKeys) {
  std::mt19937 random(5);
  for (int n = 0; n < 20000; ++n) {
    unsigned char a[16];
    unsigned char b[16];
    for (int i = 0; i < 16; ++i) {
      a[i] = static_cast<unsigned char>(random() % 3);  // many equal prefixes
      b[i] = static_cast<unsigned char>(random() % 3);
    }
    // Equal keys would hardly ever arise by chance (1 in 3 to the 16th), so every seventh round
    // makes them equal.
    if (n % 7 == 0) std::memcpy(b, a, 16);
    // memcmp compares as unsigned char, and only the sign of its result has a meaning.
    const int cmp = std::memcmp(a, b, 16);
    const Quarn::Identity x(a), y(b);
    ASSERT_EQ(cmp < 0, x < y);
    ASSERT_EQ(cmp > 0, y < x);
    ASSERT_EQ(cmp == 0, x == y);
    // Neither ordering before the other must mean equal, since sorted containers take that as
    // equality.
    ASSERT_EQ(cmp == 0, !(x < y) && !(y < x));
    ASSERT_EQ(cmp > 0, x > y);
    ASSERT_EQ(cmp <= 0, x <= y);
    ASSERT_EQ(cmp >= 0, x >= y);
  }
}

// The cast selects the text constructor, as Identity can also be built from a const unsigned char
// pointer.
TEST(Identity, ANullTextPointerIsTheNullIdentity) {
  EXPECT_TRUE(Quarn::Identity(static_cast<const char*>(nullptr)).isNull());
}

// What cannot fail promises not to throw, so that containers and callers may
// rely on it.
static_assert(std::is_nothrow_constructible<Quarn::Identity, const char*>::value, "");
static_assert(std::is_nothrow_constructible<Quarn::Identity, const unsigned char*>::value, "");
// noexcept does not evaluate its operand, so kCounting need not be a compile-time constant here.
static_assert(noexcept(kCounting == kCounting) && noexcept(kCounting != kCounting) &&
                  noexcept(kCounting < kCounting) && noexcept(kCounting > kCounting) &&
                  noexcept(kCounting <= kCounting) && noexcept(kCounting >= kCounting),
              "");
static_assert(noexcept(kCounting.isNull()), "");
static_assert(noexcept(std::hash<Quarn::Identity>()(kCounting)), "");

TEST(Identity, HashesInUnorderedContainers) {
  // Fresh keys (neighbours differing in a few low timestamp bits) and keys
  // differing in one byte anywhere: all distinct, all found again.
  std::vector<Quarn::Identity> ids(20000);
  for (int i = 0; i < 16; ++i) {
    for (int v = 1; v < 256; v += 17) {
      unsigned char key[16] = {};
      key[i] = static_cast<unsigned char>(v);
      ids.emplace_back(key);
    }
  }
  ids.push_back(IdFilled(0));
  std::unordered_set<Quarn::Identity> set(ids.begin(), ids.end());
  EXPECT_EQ(set.size(), ids.size());
  std::unordered_map<Quarn::Identity, std::size_t> index;
  for (std::size_t i = 0; i < ids.size(); ++i) index.emplace(ids[i], i);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto found = index.find(ids[i]);
    ASSERT_NE(found, index.end());
    ASSERT_EQ(found->second, i);
  }
  EXPECT_EQ(index.count(IdOfBytes({1, 2, 3})), 0u);
  // Equal identities hash alike; one bit anywhere changes the hash.
  const std::hash<Quarn::Identity> hash;
  EXPECT_EQ(hash(kCounting), hash(Quarn::Identity(kCounting)));
  std::unordered_set<std::size_t> hashes;
  for (int bit = 0; bit < 128; ++bit) {
    unsigned char key[16] = {};
    key[bit / 8] = static_cast<unsigned char>(1u << (bit % 8));
    hashes.insert(hash(Quarn::Identity(key)));
  }
  EXPECT_EQ(hashes.size(), 128u);
}

// A table that indexes by a part of the hash (a power-of-two size) sees
// keys that differ in one byte apart in that part, for each of the 16 bytes:
// 256 such keys give nearly 256 distinct values of the low 16 bits and of
// the high 16 (a good hash: 255.5 on average, below 240 almost never).
TEST(Identity, HashSpreadsEachByteOverTheLowAndHighBits) {
  const std::hash<Quarn::Identity> hash;
  constexpr int kBits = std::numeric_limits<std::size_t>::digits;
  std::mt19937_64 random(27);
  for (int base = 0; base < 4; ++base) {
    unsigned char key[16];
    for (unsigned char& b : key) b = base == 0 ? 0 : static_cast<unsigned char>(random());
    for (int at = 0; at < 16; ++at) {
      std::unordered_set<std::size_t> low, high;
      unsigned char changed[16];
      std::memcpy(changed, key, 16);
      for (int value = 0; value < 256; ++value) {
        changed[at] = static_cast<unsigned char>(value);
        const std::size_t h = hash(Quarn::Identity(changed));
        low.insert(h & 0xffffu);
        high.insert(h >> (kBits - 16));
      }
      EXPECT_GE(low.size(), 240u) << "byte " << at << ", base " << base;
      EXPECT_GE(high.size(), 240u) << "byte " << at << ", base " << base;
    }
  }
}

// Every bit of the key reaches every bit of the hash: flipping one key bit
// flips each hash bit for about half of many keys (strict avalanche; 256
// keys put an unbiased bit between 0.3 and 0.7 all but surely).
TEST(Identity, HashCarriesEveryKeyBitToEveryHashBit) {
  const std::hash<Quarn::Identity> hash;
  constexpr int kBits = std::numeric_limits<std::size_t>::digits;
  constexpr int kKeys = 256;
  std::mt19937_64 random(28);
  std::vector<std::array<unsigned char, 16>> keys(kKeys);
  for (auto& key : keys) {
    for (unsigned char& b : key) b = static_cast<unsigned char>(random());
  }
  for (std::size_t bit = 0; bit < 128; ++bit) {
    int flips[kBits] = {};
    for (const auto& key : keys) {
      std::array<unsigned char, 16> other = key;
      other[bit / 8] = static_cast<unsigned char>(other[bit / 8] ^ (1u << (bit % 8)));
      const std::size_t difference =
          hash(Quarn::Identity(key.data())) ^ hash(Quarn::Identity(other.data()));
      for (int out = 0; out < kBits; ++out) flips[out] += (difference >> out) & 1u;
    }
    for (int out = 0; out < kBits; ++out) {
      ASSERT_GT(flips[out], kKeys * 3 / 10) << "key bit " << bit << ", hash bit " << out;
      ASSERT_LT(flips[out], kKeys * 7 / 10) << "key bit " << bit << ", hash bit " << out;
    }
  }
}

TEST(Identity, StreamAndToStringWriteTheHyphenatedForm) {
  std::ostringstream out;
  out << kCounting << ' ' << IdFilled(0);
  EXPECT_EQ(out.str(), "00010203-0405-0607-0809-0a0b0c0d0e0f 00000000-0000-0000-0000-000000000000");
  std::ostringstream wide;
  wide << std::setw(38) << std::setfill('*') << kCounting;
  EXPECT_EQ(wide.str(), "**00010203-0405-0607-0809-0a0b0c0d0e0f");
  using std::to_string;  // as generic code writes it: ADL still finds Quarn's
  EXPECT_EQ(to_string(kCounting), "00010203-0405-0607-0809-0a0b0c0d0e0f");
  const Quarn::Identity fresh;
  char text[37];
  fresh.string(text);
  EXPECT_EQ(to_string(fresh), text);
}

TEST(Identity, NullTest) {
  EXPECT_TRUE(IdFilled(0).isNull());
  for (int i = 0; i < 16; ++i) {
    unsigned char key[16] = {};
    key[i] = 1;
    EXPECT_FALSE(Quarn::Identity(key).isNull()) << "byte " << i;
  }
}

TEST(Identity, FreshIdentitiesDifferAndAreNeverNull) {
  std::vector<Quarn::Identity> ids(10000);
  for (const Quarn::Identity& id : ids) ASSERT_FALSE(id.isNull());
  // Sorting brings equal identities next to each other, so comparing neighbours finds any
  // duplicate.
  std::sort(ids.begin(), ids.end());
  EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
}

}  // namespace
