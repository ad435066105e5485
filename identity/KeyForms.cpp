// The public key-form functions and the choice of the implementation behind
// them. Everything works in fixed local areas: nothing is allocated and no
// formatted I/O runs on the common path.

#include "identity/KeyForms.h"

#include <cstdint>

#include "Quarn/Identities.h"
#include "platform/ByteOrder.h"

namespace Quarn {

const unsigned char NullKey[16] = {};
const char NullBase64Key[23] = "AAAAAAAAAAAAAAAAAAAAAA";
const char NullStringKey[37] = "00000000-0000-0000-0000-000000000000";
const int NullIntKey[4] = {};

namespace internal {
namespace {

const KeyFormImplementation* Best() {
  std::size_t i = kKeyFormImplementationCount - 1;
  while (i > 0 && !kKeyFormImplementations[i].supported()) --i;
  return &kKeyFormImplementations[i];
}

// The row the public functions use. It starts as the portable row (constant
// initialisation, before any code runs), so that a call from another unit's
// static initialiser ahead of the choice below gets the same answers, and is
// set to the best row while the library loads.
const KeyFormImplementation* active = &kKeyFormImplementations[0];
[[maybe_unused]] const bool activeChosen = (active = Best(), true);

}  // namespace

const KeyFormImplementation& ActiveKeyForms() noexcept { return *active; }

TextRead ReadKeyText(const char* text, std::size_t length, unsigned char (&key)[16]) noexcept {
  if (length == 36) return active->functions.readHyphenated(text, 36, key);
  if (length == 22) return active->functions.readBase64(text, 22, key);
  return TextRead::kRejected;
}

}  // namespace internal

void KeyToString(const unsigned char* key, char (&text)[37]) noexcept {
  internal::active->functions.writeHyphenated(key, text);
}

bool KeyFromString(const char* text, unsigned char (&key)[16]) noexcept {
  return text != nullptr && internal::ReadTerminatedHyphenated(internal::active->functions, text, key);
}

void KeyToBase64(const unsigned char* key, char (&text)[23]) noexcept {
  internal::active->functions.writeBase64(key, text);
}

bool KeyFromBase64(const char* text, unsigned char (&key)[16]) noexcept {
  return text != nullptr && internal::ReadTerminatedBase64(internal::active->functions, text, key);
}

void KeyToInts(const unsigned char* key, int (&ints)[4]) noexcept {
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t u = internal::LoadBig32(key + 4 * i);
    // Two's complement reading of the 32 bits.
    ints[i] = u < 0x80000000u ? static_cast<int>(u) : -static_cast<int>(~u) - 1;
  }
}

bool KeyFromInts(const int* ints, unsigned char (&key)[16]) noexcept {
  for (int i = 0; i < 4; ++i) internal::StoreBig32(key + 4 * i, static_cast<std::uint32_t>(ints[i]));
  return true;
}

}  // namespace Quarn
