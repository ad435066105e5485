// Identity's out-of-line constructors.

#include <cstring>  // strnlen

#include "Quarn/Identities.h"
#include "identity/Generator.h"

namespace Quarn {

Identity::Identity() noexcept { internal::GenerateKey(key_); }

Identity Identity::timeSorted() noexcept {
  unsigned char key[16];
  internal::GenerateKey(key);
  internal::StoreLittle64(key, internal::TimeSortedWord(internal::LoadLittle64(key) & internal::kTimestampBits));
  return Identity(key);
}

void Identity::generate(Identity* out, std::size_t count) noexcept {
  while (count > 0) {
    const internal::KeyRun run = internal::ReserveKeys(count);
    for (std::size_t i = 0; i < run.count; ++i) internal::ComposeKey(run, run.first + i, out[i].key_);
    out += run.count;
    count -= run.count;
  }
}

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
