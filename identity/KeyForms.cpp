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
  while (i > 0 && !kKeyFormImplementations[i]->supported()) --i;
  return kKeyFormImplementations[i];
}

}  // namespace

// Constant initialisation first, the choice while the library loads.
extern const KeyFormImplementation kPortableRow;
const KeyFormImplementation* activeKeyForms = &kPortableRow;
[[maybe_unused]] static const bool activeChosen = (activeKeyForms = Best(), true);

}  // namespace internal

void KeyToString(const unsigned char* key, char (&text)[37]) noexcept {
  internal::activeKeyForms->functions.writeHyphenated(key, text);
}

bool internal::ReadKeyString(const char* text, unsigned char (&key)[16]) noexcept {
  return text != nullptr && activeKeyForms->functions.readTerminatedHyphenated(text, key);
}

bool KeyFromString(const char* text, unsigned char (&key)[16]) noexcept {
  return internal::ReadKeyString(text, key);
}

void KeyToBase64(const unsigned char* key, char (&text)[23]) noexcept {
  internal::activeKeyForms->functions.writeBase64(key, text);
}

bool KeyFromBase64(const char* text, unsigned char (&key)[16]) noexcept {
  return text != nullptr && internal::activeKeyForms->functions.readTerminatedBase64(text, key);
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
