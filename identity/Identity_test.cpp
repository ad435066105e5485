// Identity: construction from text, order, equality, and the values it
// gives back.

#include <gtest/gtest.h>

#include <Quarn/Identities.h>
#include <Quarn/Objects.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

Quarn::Identity FromBytes(std::initializer_list<int> bytes) {
  unsigned char key[16] = {};
  int i = 0;
  for (int b : bytes) key[i++] = static_cast<unsigned char>(b);
  return Quarn::Identity(key);
}

Quarn::Identity Filled(int value) {
  unsigned char key[16];
  std::memset(key, value, sizeof key);
  return Quarn::Identity(key);
}

const Quarn::Identity kCounting =
    FromBytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});

struct TextCase {
  std::string text;
  bool null;  // otherwise kCounting
};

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
    unsigned char back[16];
    id.key(back);
    ASSERT_EQ(0, std::memcmp(key, back, 16));
  }
}

TEST(Identity, OrderIsUnsignedBytewise) {
  // Each identity orders strictly before the next.
  const Quarn::Identity ascending[] = {
      Filled(0),
      FromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
      FromBytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}),
      FromBytes({0, 0, 0, 0, 0, 0, 0, 1}),  // byte 7 outweighs all of 8-15
      FromBytes({0, 0, 0, 0, 0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
      FromBytes({0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                 0xff, 0xff, 0xff}),
      FromBytes({0x02}),
      FromBytes({0x7f}),
      FromBytes({0x80}),
      Filled(0xff),
  };
  const int n = static_cast<int>(sizeof ascending / sizeof ascending[0]);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      SCOPED_TRACE(testing::Message() << i << " against " << j);
      EXPECT_EQ(i < j, ascending[i] < ascending[j]);
      EXPECT_EQ(i == j, ascending[i] == ascending[j]);
      EXPECT_EQ(i != j, ascending[i] != ascending[j]);
    }
  }
}

TEST(Identity, OrderAgreesWithMemcmpOnRandomKeys) {
  std::mt19937 random(5);
  for (int n = 0; n < 20000; ++n) {
    unsigned char a[16];
    unsigned char b[16];
    for (int i = 0; i < 16; ++i) {
      a[i] = static_cast<unsigned char>(random() % 3);  // many equal prefixes
      b[i] = static_cast<unsigned char>(random() % 3);
    }
    if (n % 7 == 0) std::memcpy(b, a, 16);
    const int cmp = std::memcmp(a, b, 16);
    const Quarn::Identity x(a), y(b);
    ASSERT_EQ(cmp < 0, x < y);
    ASSERT_EQ(cmp > 0, y < x);
    ASSERT_EQ(cmp == 0, x == y);
    ASSERT_EQ(cmp == 0, !(x < y) && !(y < x));
  }
}

TEST(Identity, NullTest) {
  EXPECT_TRUE(Filled(0).isNull());
  for (int i = 0; i < 16; ++i) {
    unsigned char key[16] = {};
    key[i] = 1;
    EXPECT_FALSE(Quarn::Identity(key).isNull()) << "byte " << i;
  }
}

TEST(Identity, FreshIdentitiesDifferAndAreNeverNull) {
  std::vector<Quarn::Identity> ids(10000);
  for (const Quarn::Identity& id : ids) ASSERT_FALSE(id.isNull());
  std::sort(ids.begin(), ids.end());
  EXPECT_TRUE(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
}

class Thing : public Quarn::Object {
 public:
  Thing() = default;
  explicit Thing(const Quarn::Identity& id) : Quarn::Object(id) {}
  Quarn::ObjectType objectType() const override { return Quarn::ObjectType(1); }
};

TEST(Identity, FromObjectCopiesItsIdentity) {
  const Thing thing(kCounting);
  const Quarn::Identity id(&thing);
  EXPECT_EQ(kCounting, id);
  const Thing fresh;
  EXPECT_EQ(fresh.id(), Quarn::Identity(&fresh));
}

}  // namespace
