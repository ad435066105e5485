// Keys and their three forms, written out: the exact cases every test of the
// key forms starts from.

#ifndef QUARN_TESTING_KEYFORMVECTORS_H_
#define QUARN_TESTING_KEYFORMVECTORS_H_

#include "testing/Keys.h"

namespace quarn_test {

// A key and its hyphenated, Base64 and four-integer forms.
struct Vector {
  Key key;
  const char* hyphenated;
  const char* base64;
  int ints[4];
};

inline const Vector kVectors[] = {
    {Filled(0), "00000000-0000-0000-0000-000000000000", "AAAAAAAAAAAAAAAAAAAAAA", {0, 0, 0, 0}},
    {KeyOf({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d,
            0x0e, 0x0f}),
     "00010203-0405-0607-0809-0a0b0c0d0e0f",
     "AwIBAAcGBQQLCgkIDw4NDA",
     {0x00010203, 0x04050607, 0x08090a0b, 0x0c0d0e0f}},
    {Filled(0xff), "ffffffff-ffff-ffff-ffff-ffffffffffff", "/////////////////////w", {-1, -1, -1, -1}},
    {KeyOf({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c, 0x0d, 0x0e,
            0x0f, 0x10}),
     "01020304-0506-0708-090a-0b0c0d0e0f10",
     "BAMCAQgHBgUMCwoJEA8ODQ",
     {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10}},
    {KeyOf({0x80, 0, 0, 0, 0x7f, 0xff, 0xff, 0xff, 0x80, 0, 0, 1, 0xde, 0xad, 0xbe, 0xef}),
     "80000000-7fff-ffff-8000-0001deadbeef",
     "AAAAgP///38BAACA776t3g",
     {-2147483647 - 1, 2147483647, -2147483647, -559038737}},
};

// The key 00 01 02 .. 0f (kVectors[1]).
inline const Key& Counting() { return kVectors[1].key; }

}  // namespace quarn_test

#endif  // QUARN_TESTING_KEYFORMVECTORS_H_
