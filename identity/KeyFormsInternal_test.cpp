// The general Base64 routines of the key forms: the decoding behind unusual
// texts (padding, white space, leftover bits and capacity), the reference
// encoding the tests compare with, and the choice of implementation.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Quarn/Identities.h"
#include "identity/KeyForms.h"
#include "testing/Base64Encode.h"

namespace {

using Quarn::internal::Base64Decode;
using quarn_test::Base64Encode;
using Quarn::internal::KeyFormImplementation;

TEST(Base64Encode, PaddingAndCapacity) {
  const unsigned char in[] = {'A', 'B', 'C', 'D'};
  char out[16];
  EXPECT_EQ(4, Base64Encode(in, 3, out, sizeof out));
  EXPECT_STREQ("QUJD", out);
  EXPECT_EQ(8, Base64Encode(in, 4, out, sizeof out));
  EXPECT_STREQ("QUJDRA==", out);
  EXPECT_EQ(4, Base64Encode(in, 2, out, sizeof out));
  EXPECT_STREQ("QUI=", out);
  EXPECT_EQ(-1, Base64Encode(in, 3, out, 4));  // no room for the terminator
  EXPECT_EQ(-1, Base64Encode(in, 4, out, 7));
}

TEST(Base64Encode, EveryShortCapacityIsRefusedWithoutWritingPastIt) {
  const unsigned char in[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G'};
  const char* const texts[] = {"", "QQ==", "QUI=", "QUJD", "QUJDRA==", "QUJDREU=", "QUJDREVG", "QUJDREVGRw=="};
  for (std::size_t count = 0; count <= sizeof in; ++count) {
    SCOPED_TRACE(count);
    const std::size_t need = std::strlen(texts[count]) + 1;
    for (std::size_t capacity = 0; capacity < need; ++capacity) {
      char out[16];
      std::memset(out, '#', sizeof out);
      EXPECT_EQ(-1, Base64Encode(in, count, out, capacity)) << capacity;
      for (std::size_t i = capacity; i < sizeof out; ++i) ASSERT_EQ('#', out[i]) << capacity;
    }
    char out[16];
    ASSERT_EQ(static_cast<int>(need - 1), Base64Encode(in, count, out, need));
    EXPECT_STREQ(texts[count], out);
  }
}

TEST(Base64Decode, Cases) {
  struct Case {
    const char* text;
    int result;
    std::string bytes;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"QUJD", 3, "ABC"},
      {"QUI=", 2, "AB"},
      {"QQ==", 1, "A"},
      {" Q U I = ", 2, "AB"},
      {"QQ= =\n", 1, "A"},
      {"QQ", -1, ""},     // a group of two without padding
      {"QUI", -1, ""},    // a group of three without padding
      {"Q===", -1, ""},   // padding after one character
      {"=", -1, ""},
      {"QR==", -1, ""},   // leftover bits not zero
      {"QUJ=", -1, ""},   // leftover bits not zero
      {"QQ==x", -1, ""},  // data after the padding
      {"QQ=x", -1, ""},
      {"QUI==", -1, ""},  // a second '=' after three characters
      {"QU-D", -1, ""},   // outside the alphabet
      {"QU\x80", -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    unsigned char out[8] = {};
    const int result = Base64Decode(c.text, out, sizeof out);
    EXPECT_EQ(c.result, result);
    if (result >= 0) {
      EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(out), c.bytes.size()));
    }
  }
}

TEST(Base64Decode, CapacityIsRespected) {
  unsigned char out[4] = {0, 0, 0, 0x5a};
  // Three bytes need a fourth for the leftover bits of a following group.
  EXPECT_EQ(3, Base64Decode("QUJD", out, 3));
  EXPECT_EQ(-1, Base64Decode("QUJDRA==", out, 3));
  EXPECT_EQ(0x5a, out[3]) << "wrote past the capacity";
}

// Every capacity short of what a text needs is refused, whichever character
// of a group runs out of room, and nothing is written past the capacity;
// the capacity that suffices gives the bytes. A decoded text needs one byte
// beyond its data when its last group leaves bits over.
TEST(Base64Decode, EveryShortCapacityIsRefusedWithoutWritingPastIt) {
  struct Case {
    const char* text;
    int bytes;
    std::size_t need;
  };
  const Case cases[] = {
      {"QQ==", 1, 2}, {"QUI=", 2, 3}, {"QUJD", 3, 3}, {"QUJDRA==", 4, 5},
      {"QUJDREU=", 5, 6}, {"QUJDREVG", 6, 6}, {"QUJDREVGRw==", 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (std::size_t capacity = 0; capacity < c.need; ++capacity) {
      unsigned char out[16];
      std::memset(out, 0x5a, sizeof out);
      EXPECT_EQ(-1, Base64Decode(c.text, out, capacity)) << capacity;
      for (std::size_t i = capacity; i < sizeof out; ++i) ASSERT_EQ(0x5a, out[i]) << capacity;
    }
    unsigned char out[16];
    ASSERT_EQ(c.bytes, Base64Decode(c.text, out, c.need));
    EXPECT_EQ(0, std::memcmp("ABCDEFG", out, static_cast<std::size_t>(c.bytes)));
  }
}

// The public functions take the last row the processor supports.
TEST(KeyFormDispatch, PublicFunctionsUseTheBestSupportedImplementation) {
  const KeyFormImplementation* best = nullptr;
  for (std::size_t i = 0; i < Quarn::internal::kKeyFormImplementationCount; ++i) {
    if (Quarn::internal::kKeyFormImplementations[i]->supported()) {
      best = Quarn::internal::kKeyFormImplementations[i];
    }
  }
  ASSERT_NE(nullptr, best);
  EXPECT_STREQ(best->name, Quarn::internal::ActiveKeyForms().name);
}

}  // namespace
