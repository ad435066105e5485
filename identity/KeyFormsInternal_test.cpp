// The Base64 routines behind the Base64 form: padding, white space, leftover
// bits and capacity.

#include <gtest/gtest.h>

#include <string>

#include "identity/KeyForms.h"

namespace {

using Quarn::internal::Base64Decode;
using Quarn::internal::Base64Encode;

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

}  // namespace
