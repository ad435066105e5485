// Identities for the collection tests.

#include "testing/CollectionsTesting.h"

#include <cstring>

namespace quarn_test {

Quarn::Identity Id(unsigned char first, unsigned char last, unsigned char fill) {
  unsigned char key[16];
  std::memset(key, fill, sizeof key);
  key[0] = first;
  key[15] = last;
  return Quarn::Identity(key);
}

}  // namespace quarn_test
