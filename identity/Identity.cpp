// Identity's out-of-line constructors.

#include <cstring>  // strnlen

#include "Quarn/Identities.h"
#include "identity/Generator.h"

namespace Quarn {

Identity::Identity() { internal::GenerateKey(key_); }

Identity::Identity(const char* text) noexcept : key_() {
  if (text == nullptr) return;  // the null identity
  unsigned char key[16];
  switch (strnlen(text, 37)) {
    case 22:
      if (KeyFromBase64(text, key)) std::memcpy(key_, key, 16);
      break;
    case 36:
      if (KeyFromString(text, key)) std::memcpy(key_, key, 16);
      break;
    default:
      break;  // any other length: the null identity
  }
}

}  // namespace Quarn
